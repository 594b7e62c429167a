#pragma once

#include <array>
#include <vector>

#include "core/EventHandler.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"

namespace quorin {

class FadeGroup;
class RectLayout;
class SceneNode;

// What a player sees of each hit and miss: where a hit key was, a ring bursts and its points
// ("+6") rise and fade; the direction button that scored flashes; a missed key is tinted red
// and cracked while it fades. Every picture is a node of the scene, made once and handed out
// again in turn, so play makes nothing; all of it runs on scaled time, so a paused game holds
// its effects where they are.
//
// The scene: this behaviour on a node laid out as the key strip ("KeyParent"), so the key
// positions that the events carry are positions here. Its children are the pools: nodes named
// "hit" (a child "ring" and a child "score", each with a FadeGroup) and nodes named "miss"
// (with a FadeGroup). The direction buttons "btn_up", "btn_down", "btn_left" and "btn_right"
// under "Layer_mid" of the canvas (three levels up) may have a child "flash" with a FadeGroup.
// More effects at once than nodes of a kind take the oldest one over.
//
// Events heard (registered when enabled): "OnSuccess" and "OnMiss", [key type (int, 1 up,
// 2 down, 3 left, 4 right), x (float), y (float)], the key's place on the strip.
class HitEffects : public NodeBehaviour {
public:
    static constexpr float kHitSeconds = 0.4f;
    static constexpr float kFlashSeconds = 0.25f;
    // As long as a missed key's fade (QuorinManager::fadeDuration).
    static constexpr float kMissSeconds = 0.5f;
    // How far the points rise over the hit, in strip units.
    static constexpr float kScoreRise = 130;

    void OnEventOnSuccessHanel(const EventArgs& args);
    void OnEventOnMissHanel(const EventArgs& args);

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnFrame() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    struct Effect {
        Handle<SceneNode> node;
        Handle<RectLayout> layout;
        Handle<FadeGroup> ring;   // hits: the burst; misses: the crack itself
        Handle<FadeGroup> score;  // hits only
        Handle<RectLayout> scoreLayout;
        float age = 0;
        bool running = false;
    };
    // Takes the next node of a pool (the oldest effect when all run) and places it.
    static Effect* Start(std::vector<Effect>& pool, size_t& next, float x, float y);
    // Shows every running effect at its age, then ages it by `step` seconds.
    void Animate(float step);
    void RemoveListeners();

    std::vector<Effect> hits_;
    std::vector<Effect> misses_;
    size_t nextHit_ = 0;
    size_t nextMiss_ = 0;
    // The flashes of the buttons of key types 1 to 4, and their ages.
    std::array<Handle<FadeGroup>, 4> flashes_;
    std::array<float, 4> flashAges_{};
    std::array<bool, 4> flashing_{};
};

}  // namespace quorin
