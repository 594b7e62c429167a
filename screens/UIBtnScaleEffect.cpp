/*
 * Scales a button's node down and up in small steps as the pointer presses and releases it. Both
 * pointer handlers go through Animate, which keeps at most one scale task alive, and that task
 * writes the node's scale once a frame until its end value is set.
 */
#include "screens/UIBtnScaleEffect.h"

#include <algorithm>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(UIBtnScaleEffect, .Field("_downScale", &UIBtnScaleEffect::_downScale)
                                                .Field("_downDuration", &UIBtnScaleEffect::_downDuration)
                                                .Field("_upDuration", &UIBtnScaleEffect::_upDuration));

void UIBtnScaleEffect::OnPointerDown(const PointerEvent&) { Animate(1, _downScale, _downDuration); }

void UIBtnScaleEffect::OnPointerUp(const PointerEvent&) { Animate(Node()->LocalScale().x, 1, _upDuration); }

void UIBtnScaleEffect::Animate(float beginScale, float endScale, float duration) {
    // Two tasks alive together would both write the scale in each frame.
    StopAllTasks();
    StartTask(ChangeScaleCoroutine(beginScale, endScale, duration));
}

FrameTask UIBtnScaleEffect::ChangeScaleCoroutine(float beginScale, float endScale, float duration) {
    float timer = 0;
    while (timer < duration) {
        // Halfway through a 0.2 s shrink from 1 to 0.85, t is 0.5 and s is 0.925.
        const float t = std::clamp(timer / duration, 0.0f, 1.0f);
        const float s = beginScale + (endScale - beginScale) * t;
        Node()->SetLocalScale({s, s, s});
        timer += FrameClock::FixedDeltaTime();
        co_await NextFrame{};
    }
    // The loop ends before t can reach 1, so the end value has to be set here.
    Node()->SetLocalScale({endScale, endScale, endScale});
}

void UIBtnScaleEffect::OnDisabled() {
    // A disabled behaviour keeps its tasks while its node stays active; this one must not.
    StopAllTasks();
    Node()->SetLocalScale({1, 1, 1});
}

}  // namespace quorin
