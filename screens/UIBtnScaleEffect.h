#pragma once

#include "platform/runtime/FrameTask.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/ui/PointerPressHandler.h"

namespace quorin {

// Tactile feedback for a button: the node shrinks while the pointer is held on it and grows
// back when it is released. Only the node's own local scale changes; the click is handled
// elsewhere. Which buttons carry it, and their settings, are scene data.
//
// The animations count time in fixed steps (FrameClock::FixedDeltaTime(), one per rendered
// frame), so each lasts about duration / fixed step frames whatever the frame rate. Every press
// and release ends the running animation first: a press always starts from scale 1, even in
// the middle of the grow-back; a release starts from the node's current x scale.
class UIBtnScaleEffect : public NodeBehaviour, public PointerPressHandler {
public:
    UIBtnScaleEffect() = default;
    UIBtnScaleEffect(const UIBtnScaleEffect&) = default;

    // Uniform scale reached while pressed, meant to lie in [0, 1].
    float _downScale = 0.85f;
    // Length of the shrink, in seconds of fixed steps.
    float _downDuration = 0.2f;
    // Length of the grow-back, in seconds of fixed steps.
    float _upDuration = 0.15f;

    // Shrinks from 1 to _downScale over _downDuration.
    void OnPointerDown(const PointerEvent& event) override;
    // Grows from the current x scale back to 1 over _upDuration.
    void OnPointerUp(const PointerEvent& event) override;

    // The node's scale goes linearly from beginScale to endScale; the first step (at the
    // start) sets beginScale, and the first frame in which the summed fixed steps reach the
    // duration sets exactly endScale and ends the task. A duration of 0 (or less) sets
    // endScale at once.
    FrameTask ChangeScaleCoroutine(float beginScale, float endScale, float duration);

protected:
    // Ends the animation and puts the node back to scale (1, 1, 1) at once, so a button
    // disabled in the middle of a press does not stay shrunk, nor go on moving.
    void OnDisabled() override;

private:
    void Animate(float beginScale, float endScale, float duration);
};

}  // namespace quorin
