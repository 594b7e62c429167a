#include "gameplay/QuorinManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/App.h"
#include "gameplay/GameManager.h"
#include "gameplay/KeyController.h"
#include "gameplay/LevelManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/FadeGroup.h"
#include "pools/ObjectPool.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(QuorinManager, .Field("curSpawnInterval", &QuorinManager::curSpawnInterval)
                                             .Field("spawnInterval", &QuorinManager::spawnInterval)
                                             .Field("keySpritesList", &QuorinManager::keySpritesList)
                                             .Field("fadeDuration", &QuorinManager::fadeDuration)
                                             .Field("scaleSpeed", &QuorinManager::scaleSpeed)
                                             .Field("scaleAmount", &QuorinManager::scaleAmount));

namespace {

constexpr const char* kKeyTag = "Key";

// The group is added on first need and stays with the node, so a reused node still has the alpha
// its last fade left.
FadeGroup& FadeGroupOf(SceneNode& node) {
    if (auto* group = node.GetComponent<FadeGroup>()) return *group;
    return *node.AddComponent<FadeGroup>();
}

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

void SetScaleX(RectLayout& rect, float x) {
    SceneNode* node = rect.Node();
    const Vec3 scale = node->LocalScale();
    node->SetLocalScale({x, scale.y, scale.z});
}

}  // namespace

void QuorinManager::StartSpawning() {
    // The wave still spawning from the level before must not run on into this one.
    StopTask(spawnTask_);
    ClearAllKeys();
    keysHitAtLevelStart = keysHit;
    keysMissedAtLevelStart = keysMissed;

    // Two separate float operations, so that every build gives the same lengths: 5.8 s at
    // level 1, 0.6 s at level 27, the floor of 0.5 s from level 28.
    const float level = static_cast<float>(App::levelMgr()->currentLevel);
    const float slope = level * -0.2f;
    const float interval = slope + 6.0f;
    curSpawnInterval = std::max(interval, 0.5f);
    spawnInterval = curSpawnInterval;

    spawnTask_ = StartTask(SpawnKeys());

    StopBreathing();
    breathing1_ = effect1;
    breathing2_ = effect2;
    if (effect1) baseScaleX1 = effect1->Node()->LocalScale().x;
    if (effect2) baseScaleX2 = effect2->Node()->LocalScale().x;
    breathingTask_ = StartTask(BreathingLoop());
}

void QuorinManager::StopBreathing() {
    StopTask(breathingTask_);
    if (breathing1_) SetScaleX(*breathing1_, baseScaleX1);
    if (breathing2_) SetScaleX(*breathing2_, baseScaleX2);
}

// Fall and fade tasks are not stopped here. They end at their next ticket check, because going
// back to the pool changes a controller's Life and emptying plainKeys_ removes the serials of the
// other keys.
void QuorinManager::ClearAllKeys() {
    Handle<SceneNode> strip = keyParentRect ? keyParentRect->Node() : nullptr;
    App::GameMgr()->ClearChildren(strip, kKeyTag);
    activesKey.clear();
    plainKeys_.clear();
}

void QuorinManager::RecycleKey(Handle<RectLayout> key) {
    if (key) {
        if (Handle<ObjectPool> pool = App::objectPool()) pool->ReturnObject(key->Node());
    }
    activesKey.Remove(key);
    auto plain = std::find_if(plainKeys_.begin(), plainKeys_.end(), [&](const PlainKey& p) { return p.rect == key; });
    if (plain != plainKeys_.end()) plainKeys_.erase(plain);
}

FrameTask QuorinManager::SpawnKeys() {
    while (App::GameMgr()->isFinishGameProgress || App::GameMgr()->isGameStopped) co_await NextFrame{};
    for (;;) {
        // The stop flags are looked at between waves only: a won level still spawns the rest
        // of its wave.
        if (App::GameMgr()->isFinishGameProgress || App::GameMgr()->isGameStopped) co_return;
        // A wave holds 1 to level + 5 keys; a row's level may be any int, so the bound is
        // worked out wide and kept inside one.
        const int64_t level = App::levelMgr()->currentLevel;
        const int keyCount = Random::Range(1, static_cast<int>(std::min<int64_t>(level + 6, INT_MAX)));
        if (keyCount == 1) {
            GenerateKey();
            co_await WaitSeconds(curSpawnInterval);
        } else {
            const float intervalPerKey = curSpawnInterval / static_cast<float>(keyCount);
            for (int i = 0; i < keyCount; ++i) {
                GenerateKey();
                co_await WaitSeconds(intervalPerKey);
            }
        }
    }
}

void QuorinManager::GenerateKey() {
    // Without a strip a key has nowhere to fall; the node stays in the pool.
    if (!keyParentRect) return;
    Handle<ObjectPool> pool = App::objectPool();
    if (!pool) return;
    Handle<SceneNode> node = pool->GetObject(keyPrefab);
    if (!node) return;
    Handle<RectLayout> keyRect = node->GetComponent<RectLayout>();
    if (!keyRect) {
        // A template without a rectangle cannot be placed: no key this time.
        pool->ReturnObject(node);
        return;
    }
    node->SetParent(keyParentRect->Node(), false);
    // Drawn under every key already on the strip: where keys pile up in the landing zone, the
    // one that waited longest (the one a press takes) stays on top.
    node->SetSiblingIndex(0);
    FadeGroupOf(*node).alpha = 1;

    const UIRect strip = keyParentRect->Rect();
    const float keyWidth = keyRect->Rect().width;
    const float x = Random::Range(keyWidth * 0.5f - strip.width * 0.5f, strip.width * 0.5f - keyWidth * 0.5f);
    keyRect->SetAnchoredPosition({x, strip.YMax()});

    auto* controller = node->GetComponent<KeyController>();
    if (controller) {
        controller->InitData(Random::Range(0, static_cast<int>(keySpritesList.size())));
    } else {
        plainKeys_.push_back({keyRect, ++plainSerial_});
    }
    activesKey.push_back(keyRect);
    StartTask(MoveKeyDown(keyRect));
}

QuorinManager::KeyTicket QuorinManager::TicketFor(Handle<RectLayout> keyRect) const {
    KeyTicket ticket;
    ticket.rect = keyRect;
    if (!keyRect) return ticket;
    if (auto* controller = keyRect->Node()->GetComponent<KeyController>()) {
        ticket.controller = controller;
        ticket.hasController = true;
        ticket.life = controller->Life();
        return ticket;
    }
    auto plain =
        std::find_if(plainKeys_.begin(), plainKeys_.end(), [&](const PlainKey& p) { return p.rect == keyRect; });
    // Serial 0 is never given: a key that is not on the strip is held by no task.
    if (plain != plainKeys_.end()) ticket.life = plain->serial;
    return ticket;
}

bool QuorinManager::Holds(const KeyTicket& ticket) const {
    if (!ticket.rect) return false;
    // hasController is stored apart from the handle, so a destroyed controller counts as a lost
    // key and not as a key without one.
    if (ticket.hasController) return ticket.controller && ticket.controller->Life() == ticket.life;
    if (ticket.life == 0) return false;
    return std::any_of(plainKeys_.begin(), plainKeys_.end(),
                       [&](const PlainKey& p) { return p.rect == ticket.rect && p.serial == ticket.life; });
}

void QuorinManager::ForgetDestroyedKey(const KeyTicket& ticket) {
    if (ticket.rect) return;
    // A destroyed key is no longer on screen; its handle still equals the listed one.
    activesKey.Remove(ticket.rect);
    auto plain =
        std::find_if(plainKeys_.begin(), plainKeys_.end(), [&](const PlainKey& p) { return p.rect == ticket.rect; });
    if (plain != plainKeys_.end()) plainKeys_.erase(plain);
}

FrameTask QuorinManager::MoveKeyDown(Handle<RectLayout> keyRect) {
    const KeyTicket ticket = TicketFor(keyRect);
    if (!Holds(ticket)) {
        ForgetDestroyedKey(ticket);
        co_return;
    }
    const float startY = keyRect->AnchoredPosition().y;
    const float endY = keyParentRect->Rect().YMin() + keyRect->Rect().height * 0.5f;
    // Read once: a speed change later does not change this key's fall.
    const float travelTime = (startY - endY) / App::GameMgr()->scrollSpeed;
    float elapsed = 0;
    while (elapsed < travelTime) {
        const float t = Clamp01(elapsed / travelTime);
        keyRect->SetAnchoredY(startY + (endY - startY) * t);
        elapsed += FrameClock::DeltaTime();
        co_await NextFrame{};
        if (!Holds(ticket)) {
            ForgetDestroyedKey(ticket);
            co_return;
        }
    }
    keyRect->SetAnchoredY(endY);
    if (ticket.hasController) {
        ticket.controller->SetAsReadyToHit();
        Log::Info(ticket.controller->IsReadyToHit() ? "到达底部 IsReadyToHitTrue" : "到达底部 IsReadyToHitFalse");
    }

    co_await WaitSeconds(fadeDuration * 6);
    if (!Holds(ticket)) {
        ForgetDestroyedKey(ticket);
        co_return;
    }
    if (ticket.hasController) {
        if (!ticket.controller->IsReadyToHit()) co_return;
        ticket.controller->OnMiss();
    }
    // A key without a controller can never be hit; it leaves as a missed key does, silently.
    StartTask(FadeOutAndRecycle(keyRect));
}

FrameTask QuorinManager::FadeOutAndRecycle(Handle<RectLayout> keyRect) {
    const KeyTicket ticket = TicketFor(keyRect);
    if (!Holds(ticket)) {
        ForgetDestroyedKey(ticket);
        co_return;
    }
    float elapsed = 0;
    // With a fadeDuration of 0 the loop is skipped, so the division inside never sees a zero.
    while (elapsed < fadeDuration) {
        // 0.2 s into a fade of 0.5 s the alpha is 0.6.
        FadeGroupOf(*keyRect->Node()).alpha = 1 - Clamp01(elapsed / fadeDuration);
        elapsed += FrameClock::DeltaTime();
        co_await NextFrame{};
        if (!Holds(ticket)) {
            ForgetDestroyedKey(ticket);
            co_return;
        }
    }
    FadeGroupOf(*keyRect->Node()).alpha = 0;
    // Nothing may touch the node after this, as the pool can give it to a new key.
    RecycleKey(keyRect);
}

// Has no end of its own; StopBreathing stops it. At the default speed of 1.5 a full swing takes
// about 4.2 s, and with both bases at 1 the peak sets one background to 1.5 and the other to 0.5.
FrameTask QuorinManager::BreathingLoop() {
    float timer = 0;
    for (;;) {
        timer += FrameClock::DeltaTime() * scaleSpeed;
        const float s = std::sin(timer);
        if (effect1) SetScaleX(*effect1, baseScaleX1 + scaleAmount * s);
        if (effect2) SetScaleX(*effect2, baseScaleX2 - scaleAmount * s);
        co_await NextFrame{};
    }
}

}  // namespace quorin
