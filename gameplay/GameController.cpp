/*
 * Turns direction presses into hits on falling keys and shows the icon of the move. The keys live
 * in QuorinManager, which receives the strip, the backgrounds and the faces in the start hook and
 * begins spawning on "StartGame". Rewards take a second path: "OnRewardAds" uses up GameManager's
 * isReward flag, changes speed and spawn interval, and leaves a frame task to restore them.
 * boostCoroutine tells whether that task is running, so the places that end the task clear the
 * handle as well.
 */
#include "gameplay/GameController.h"

#include <algorithm>
#include <cmath>

#include "assets/ResManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "gameplay/GameManager.h"
#include "gameplay/KeyController.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIEventSystem.h"
#include "pools/ObjectPool.h"
#include "sound/SoundManager.h"

namespace quorin {

namespace {

constexpr float kPointsPerHit = 6;
constexpr float kIconFadeSeconds = 0.2f;
constexpr int kBoostSecondsPerReward = 3;
constexpr int kKeyPoolSize = 10;

// Key type and move name of a direction button.
struct Press {
    // Stays 0 for a control that is no direction; OnBtnClick returns before such a value is
    // compared with a key.
    int keyType = 0;
    // Views a string literal, so it stays valid after the press has been handled. Empty means no
    // direction.
    std::string_view move;
};

// The result is null both for a missing child and for a child without a RectLayout, so callers
// need a single test.
Handle<RectLayout> RectOfChild(SceneNode& node, std::string_view name) {
    SceneNode* child = node.Find(name);
    return child ? child->GetComponent<RectLayout>() : nullptr;
}

}  // namespace

void GameController::OnCreated() {
    SceneNode* node = Node();
    SceneNode* grandparent = node->Parent() ? node->Parent()->Parent() : nullptr;
    layerTop = grandparent ? grandparent->Find("Layer_top") : nullptr;

    SceneNode* icon = node->Find("ShowDance");
    showDance = icon ? icon->GetComponent<ImageView>() : nullptr;

    constexpr std::pair<std::string_view, size_t> kIconOfMove[] = {
        {"Up", 0}, {"DownLeft", 1}, {"DownRight", 1}, {"Left", 2}, {"Right", 3}};
    showDanceMap.clear();
    // With three icons in the list, for example, index 3 is out of range: "Right" gets no entry,
    // while the other four moves are still mapped.
    for (const auto& [move, index] : kIconOfMove) {
        if (index < showDanceIcon.size()) showDanceMap.emplace(std::string(move), showDanceIcon[index]);
    }
    isInitFinish = true;
}

void GameController::OnEnabled() {
    Handle<EventManager> events = App::EventMgr();
    events->AddListener("LoadAssetFinish", {this, &GameController::OnEventLoadAssetFinishHanel});
    events->AddListener("StartGame", {this, &GameController::OnEventStartGameHanel});
    events->AddListener("OverGame", {this, &GameController::OnEventOverGameHanel});
    events->AddListener("ResetGame", {this, &GameController::OnEventResetGameHanel});
    events->AddListener("OnRewardAds", {this, &GameController::OnEventOnRewardAdsHanel});
}

void GameController::OnStart() {
    resManager = ResManager::Instance();
    gameManager = GameManager::Instance();

    Handle<QuorinManager> keys = QuorinManager::Instance();
    SceneNode& node = *Node();
    keys->keyParentRect = RectOfChild(node, "KeyParent");
    keys->effect1 = RectOfChild(node, "bg");
    keys->effect2 = RectOfChild(node, "bg2");
    keys->keySpritesList.insert(keys->keySpritesList.end(), keySpritesList.begin(), keySpritesList.end());
}

void GameController::OnDisabled() { RemoveListeners(); }

void GameController::OnDestroyed() {
    RemoveListeners();
    // The pooled keys and digits belong to this scene's play area; they go with it.
    Handle<ObjectPool>& pool = App::objectPool();
    if (pool) {
        pool->ClearPool();
        // The variable is a reference to the registry's own handle, so this empties
        // App::objectPool() for all its users. GameManager::ClearChildren and FirstScene test for
        // that.
        pool = nullptr;
    }
}

void GameController::RemoveListeners() {
    // At shutdown the bus may be gone already; its registrations went with it.
    Handle<EventManager> events = App::EventMgr();
    if (!events) return;
    events->RemoveListener("LoadAssetFinish", {this, &GameController::OnEventLoadAssetFinishHanel});
    events->RemoveListener("StartGame", {this, &GameController::OnEventStartGameHanel});
    events->RemoveListener("OverGame", {this, &GameController::OnEventOverGameHanel});
    events->RemoveListener("ResetGame", {this, &GameController::OnEventResetGameHanel});
    events->RemoveListener("OnRewardAds", {this, &GameController::OnEventOnRewardAdsHanel});
}

void GameController::OnBtnClick() {
    App::SoundMgr()->PlaySFX("click", 1);
    SceneNode* selected = UIEventSystem::SelectedControl();
    if (!selected) return;
    const std::string& control = selected->Name();
    const float now = FrameClock::Time();

    Press press;
    if (control == "btn_up") {
        press = {1, "Up"};
    } else if (control == "btn_down") {
        // The last horizontal press decides: after "btn_left" the value is 1 and the move is
        // "DownLeft". Both down moves have type 2, so the choice affects the icon and not which
        // key is hit.
        press = {2, curDirection == 1 ? "DownLeft" : "DownRight"};
    } else if (control == "btn_left") {
        press = {3, "Left"};
        curDirection = 1;
    } else if (control == "btn_right") {
        press = {4, "Right"};
        curDirection = -1;
    }
    // Recorded before the return below, so a control that is no direction also replaces the last
    // move and its time.
    lastPressedKey = press.move;
    lastPressedTime = now;
    if (press.move.empty()) return;

    // Oldest key first; at most one key per press.
    Handle<QuorinManager> keys = QuorinManager::Instance();
    for (const Handle<RectLayout>& keyRect : keys->activesKey) {
        Handle<KeyController> key = keyRect ? keyRect->Node()->GetComponent<KeyController>() : nullptr;
        // A key that does not fit is passed over and does not block the ones behind it. If keys of
        // types 1 and 3 are both ready, in that order, a press on left hits the second.
        if (!key || !key->readyToHit || key->keyType != press.keyType) continue;
        // The score may win the level, and the win's listeners may change the key list: the
        // walk ends here, with the key held by its own handle.
        App::levelMgr()->AddScore(kPointsPerHit);
        // Tested again, because the listeners that AddScore sets off may have destroyed the key.
        if (key) key->OnHitSuccess();
        break;
    }
    // Reached whether or not a key was hit, so a miss shows its move too.
    ShowDanceIcon(press.move);
}

void GameController::ShowDanceIcon(std::string_view key) {
    if (!isInitFinish) return;
    // The map compares with std::less<>, so the view is looked up directly without building a
    // string.
    auto found = showDanceMap.find(key);
    if (found == showDanceMap.end()) return;
    const Handle<SpriteAsset>& icon = found->second;
    if (icon == currentSprite) return;
    if (!showDance) return;

    SceneNode* iconNode = showDance->Node();
    const Vec3 scale = iconNode->LocalScale();
    // Taking the absolute value makes the sign depend on the current move alone. After "DownRight"
    // left a scale of -1, "Left" computes a width of 1 and is shown unmirrored.
    const float width = std::fabs(scale.x);
    iconNode->SetLocalScale({key == "DownRight" ? -width : width, scale.y, 0});

    showDance->sprite = icon;
    showDance->SetNativeSize();
    // HideDanceIcon leaves the node inactive, so it must be switched on again for the fade to be
    // seen.
    iconNode->SetActive(true);
    currentSprite = icon;
    StartTask(FadeDanceIcon(true));
}

FrameTask GameController::FadeDanceIcon(bool show) {
    const float startAlpha = show ? 0.0f : 1.0f;
    const float endAlpha = show ? 1.0f : 0.0f;
    if (!showDance) co_return;
    // Node and group are kept as handles because either may be destroyed while the task waits for
    // the next frame; the group is tested after each wait.
    Handle<SceneNode> iconNode = showDance->Node();
    Handle<FadeGroup> group = iconNode->GetComponent<FadeGroup>();
    if (!group) group = iconNode->AddComponent<FadeGroup>();
    float t = 0;
    while (t < kIconFadeSeconds) {
        if (!group) co_return;
        t += FrameClock::DeltaTime();
        // A step of 0.05 s gives a quarter of the way, so a fade-in stands at alpha 0.25. The
        // clamp keeps a long last frame from going past the end value.
        group->alpha = startAlpha + (endAlpha - startAlpha) * std::clamp(t / kIconFadeSeconds, 0.0f, 1.0f);
        co_await NextFrame{};
    }
    if (!group) co_return;
    group->alpha = endAlpha;
    if (!show && iconNode) iconNode->SetActive(false);
}

void GameController::HideDanceIcon() {
    if (showDance) showDance->Node()->SetActive(false);
    currentSprite = nullptr;
}

// The end time is read again in each frame, so a reward during the boost prolongs this wait just
// by moving the field.
FrameTask GameController::RecoverScrollSpeed() {
    while (FrameClock::Time() < boostEndTime) co_await NextFrame{};
    Handle<GameManager> game = App::GameMgr();
    // The normal values are assigned instead of undoing the doubling and halving, so a speed
    // changed during the boost, by PauseScroll for instance, still ends at the target.
    game->scrollSpeed = game->scrollTargetSpeed;
    Handle<QuorinManager> keys = QuorinManager::Instance();
    keys->curSpawnInterval = keys->spawnInterval;
    // Without this the next reward would take the boost for running and merely move its end.
    boostCoroutine = {};
}

void GameController::OnEventLoadAssetFinishHanel(const EventArgs&) {
    // A cached archive can arrive in the start stage before this controller's own start.
    if (!resManager) resManager = ResManager::Instance();
    resManager->InitializePrefab(resManager->uiAssetsBundle, QuorinManager::Instance()->keyPrefab, "KeyPrefab",
                                 kKeyPoolSize);
}

void GameController::OnEventStartGameHanel(const EventArgs&) {
    curDirection = 1;
    // Left over from a level with two rewards, the count would be 6 and the first new reward would
    // last 9 s instead of 3.
    curAddtimer = 0;
    // A level restarted mid-boost (the stop button sends no "OverGame") starts at the normal
    // speed; its own rewards must boost again instead of only moving the old boost's end.
    StopTask(boostCoroutine);
    boostCoroutine = {};
    QuorinManager::Instance()->StartSpawning();
}

void GameController::OnEventOverGameHanel(const EventArgs&) {
    StopAllTasks();
    // The recovery is gone with the tasks: the next level's rewards start a boost of their own.
    boostCoroutine = {};
}

void GameController::OnEventResetGameHanel(const EventArgs&) {}

void GameController::OnEventOnRewardAdsHanel(const EventArgs&) {
    Handle<GameManager> game = App::GameMgr();
    // The flag is set when a video is requested, so an event without a request grants nothing.
    // Clearing it makes one request pay once and lets the ads button work again.
    if (!game->isReward) return;
    game->isReward = false;
    // A reward at time 10 makes the total 3 and the end 13. Another at time 12 makes the total 6
    // and the end 18, since the whole total is counted from now.
    curAddtimer += kBoostSecondsPerReward;
    boostEndTime = FrameClock::Time() + static_cast<float>(curAddtimer);
    if (boostCoroutine) return;  // the running boost lasts longer

    // Applied once per boost, as later rewards return above; otherwise a second one would bring
    // the speed to four times the normal.
    game->scrollSpeed = 2 * game->scrollSpeed;
    Handle<QuorinManager> keys = QuorinManager::Instance();
    keys->curSpawnInterval = 0.5f * keys->curSpawnInterval;
    boostCoroutine = StartTask(RecoverScrollSpeed());
}

// The two fields let the scene supply the sprites. showDanceIcon must be filled before OnCreated
// runs, because the move map is built from it there.
QUORIN_REGISTER_BEHAVIOUR(GameController, .Method("OnBtnClick", &GameController::OnBtnClick)
                                              .Method("ShowDanceIcon", &GameController::ShowDanceIcon)
                                              .Method("HideDanceIcon", &GameController::HideDanceIcon)
                                              .Field("showDanceIcon", &GameController::showDanceIcon)
                                              .Field("keySpritesList", &GameController::keySpritesList));

}  // namespace quorin
