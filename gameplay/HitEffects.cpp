/*
 * Turns the "OnSuccess" and "OnMiss" events into short animations on nodes that the scene already
 * holds. Creation collects the pools and button flashes and hides the pooled nodes; listening
 * lasts from enabling to disabling. An event handler starts an effect by resetting its age and
 * activating its node, and Animate alone derives scale, alpha and height from that age. Handlers
 * call Animate with a step of 0 and OnFrame calls it with the frame's time, so both share one
 * drawing path.
 */
#include "gameplay/HitEffects.h"

#include <algorithm>
#include <any>

#include "core/App.h"
#include "core/EventManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/RectLayout.h"

namespace quorin {

namespace {

// The buttons of key types 1 to 4.
constexpr const char* kButtons[] = {"btn_up", "btn_down", "btn_left", "btn_right"};

// Reads an argument as a float whether it was sent as float or int. The pointer form of any_cast
// gives null on another type instead of throwing, so a missing or differently typed argument, even
// a double, counts as 0.
float Number(const EventArgs& args, size_t index) {
    if (index >= args.size()) return 0;
    if (const float* value = std::any_cast<float>(&args[index])) return *value;
    if (const int* value = std::any_cast<int>(&args[index])) return static_cast<float>(*value);
    return 0;
}

// Fast at first, gentle at the end.
float EaseOut(float t) { return 1 - (1 - t) * (1 - t); }

}  // namespace

void HitEffects::OnCreated() {
    hits_.clear();
    misses_.clear();
    SceneNode* node = Node();
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        SceneNode* child = node->Child(i);
        Effect effect;
        effect.node = child;
        effect.layout = child->GetComponent<RectLayout>();
        // A child without a layout cannot be placed, so it joins no pool and keeps the active
        // state the scene gave it.
        if (!effect.layout) continue;
        if (child->Name() == "hit") {
            SceneNode* ring = child->Find("ring");
            SceneNode* score = child->Find("score");
            effect.ring = ring ? ring->GetComponent<FadeGroup>() : nullptr;
            effect.score = score ? score->GetComponent<FadeGroup>() : nullptr;
            effect.scoreLayout = score ? score->GetComponent<RectLayout>() : nullptr;
            hits_.push_back(effect);
        } else if (child->Name() == "miss") {
            effect.ring = child->GetComponent<FadeGroup>();
            misses_.push_back(effect);
        }
        // Reached by each child with a layout, including one named neither "hit" nor "miss".
        child->SetActive(false);
    }
    // Each level up is checked, so under a shallower parent chain the flashes stay null while
    // rings and misses still work.
    SceneNode* canvas = node->Parent() && node->Parent()->Parent() ? node->Parent()->Parent()->Parent() : nullptr;
    SceneNode* layerMid = canvas ? canvas->Find("Layer_mid") : nullptr;
    for (size_t type = 0; type < flashes_.size(); ++type) {
        SceneNode* button = layerMid ? layerMid->Find(kButtons[type]) : nullptr;
        SceneNode* flash = button ? button->Find("flash") : nullptr;
        flashes_[type] = flash ? flash->GetComponent<FadeGroup>() : nullptr;
    }
}

void HitEffects::OnEnabled() {
    Handle<EventManager> events = App::EventMgr();
    events->AddListener("OnSuccess", {this, &HitEffects::OnEventOnSuccessHanel});
    events->AddListener("OnMiss", {this, &HitEffects::OnEventOnMissHanel});
}

void HitEffects::OnDisabled() { RemoveListeners(); }

void HitEffects::OnDestroyed() { RemoveListeners(); }

void HitEffects::RemoveListeners() {
    if (!App::IsFilled()) return;
    Handle<EventManager> events = App::EventMgr();
    if (!events) return;
    events->RemoveListener("OnSuccess", {this, &HitEffects::OnEventOnSuccessHanel});
    events->RemoveListener("OnMiss", {this, &HitEffects::OnEventOnMissHanel});
}

// Effects of one pool last equally long and start in turn, so the slot at next is either free or
// the oldest still running. Returns null when nothing could be started.
HitEffects::Effect* HitEffects::Start(std::vector<Effect>& pool, size_t& next, float x, float y) {
    if (pool.empty()) return nullptr;
    Effect& effect = pool[next % pool.size()];
    next = (next + 1) % pool.size();
    if (!effect.node || !effect.layout) return nullptr;
    effect.layout->SetAnchoredPosition({x, y});
    effect.age = 0;
    effect.running = true;
    effect.node->SetActive(true);
    return &effect;
}

void HitEffects::OnEventOnSuccessHanel(const EventArgs& args) {
    const int type = static_cast<int>(Number(args, 0));
    if (Effect* hit = Start(hits_, nextHit_, Number(args, 1), Number(args, 2))) {
        if (hit->ring) hit->ring->Node()->SetLocalScale({0.6f, 0.6f, 1});
    }
    // Type 1 maps to index 0 and type 4 to index 3; a type of 0, as from an empty argument list,
    // lights no button. A second hit within the flash time starts the flash again at full.
    if (type >= 1 && type <= static_cast<int>(flashes_.size()) && flashes_[type - 1]) {
        flashAges_[type - 1] = 0;
        flashing_[type - 1] = true;
        flashes_[type - 1]->alpha = 1;
        flashes_[type - 1]->Node()->SetActive(true);
    }
    Animate(0);  // the first picture in the frame of the hit
}

void HitEffects::OnEventOnMissHanel(const EventArgs& args) {
    if (Start(misses_, nextMiss_, Number(args, 1), Number(args, 2))) Animate(0);
}

void HitEffects::OnFrame() { Animate(FrameClock::DeltaTime()); }

// Drawing comes before ageing, so a step of 0 repaints without advancing the other running
// effects.
void HitEffects::Animate(float step) {
    for (Effect& hit : hits_) {
        if (!hit.running) continue;
        const float t = std::clamp(hit.age / kHitSeconds, 0.0f, 1.0f);
        if (hit.ring) {
            // Grows from 0.6 to 1.4: at t = 0.5 EaseOut gives 0.75, so the scale is 1.2 while the
            // alpha is 0.5.
            const float scale = 0.6f + 0.8f * EaseOut(t);
            hit.ring->Node()->SetLocalScale({scale, scale, 1});
            hit.ring->alpha = 1 - t;
        }
        // Full for the first half, then down to 0: t = 0.75 gives 0.5.
        if (hit.score) hit.score->alpha = t < 0.5f ? 1 : 2 * (1 - t);
        if (hit.scoreLayout) hit.scoreLayout->SetAnchoredPosition({0, 30 + kScoreRise * EaseOut(t)});
        // Tests the unclamped age, so a long frame that overshoots still draws the end state once
        // and then frees the node.
        if (hit.age >= kHitSeconds) {
            hit.running = false;
            if (hit.node) hit.node->SetActive(false);
        }
        hit.age += step;
    }
    for (Effect& miss : misses_) {
        if (!miss.running) continue;
        // Full at once, then fading with the key.
        const float t = std::clamp(miss.age / kMissSeconds, 0.0f, 1.0f);
        if (miss.ring) miss.ring->alpha = 1 - t;
        if (miss.age >= kMissSeconds) {
            miss.running = false;
            if (miss.node) miss.node->SetActive(false);
        }
        miss.age += step;
    }
    for (size_t type = 0; type < flashes_.size(); ++type) {
        if (!flashing_[type] || !flashes_[type]) continue;
        const float t = std::clamp(flashAges_[type] / kFlashSeconds, 0.0f, 1.0f);
        flashes_[type]->alpha = 1 - t;
        if (flashAges_[type] >= kFlashSeconds) {
            flashing_[type] = false;
            flashes_[type]->Node()->SetActive(false);
        }
        flashAges_[type] += step;
    }
}

QUORIN_REGISTER_BEHAVIOUR(HitEffects);

}  // namespace quorin
