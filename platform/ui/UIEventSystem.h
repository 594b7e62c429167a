#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/runtime/Math.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/ui/PointerPressHandler.h"

namespace quorin {

class Button;
class SceneNode;

// Turns input into UI events: presses and releases of the pointer, clicks, and the currently
// selected control that game code reads in its click handlers. It lives on a node of the
// scene; the most recently enabled one is Current(), and a scene without one has none (input
// then goes nowhere).
//
// Input reaches it through the feed below, in canvas units (Canvas::Fit turns window pixels
// into them). Each call acts at once; device backends call it from their Input stage hook,
// so clicks run in the frame's input stage, before start and frame hooks. Tests, the demo bot
// and scripted input may call it at any moment.
//
// A press goes to the topmost interactable button under the point, in drawing order (later
// in a depth-first walk of the loaded scenes is on top): its node becomes the selected
// control (a press on nothing clears the selection) and its pointer press handlers hear it.
// A release goes to the handlers of the node that took the press; when the release is over
// that same button, it is clicked: its node is selected and its click event runs.
class UIEventSystem : public NodeBehaviour {
public:
    UIEventSystem() = default;
    // A clone starts with nothing selected and nothing pressed.
    UIEventSystem(const UIEventSystem& other) : NodeBehaviour(other) {}

    static UIEventSystem* Current();

    SceneNode* CurrentSelected() const { return selected_.get(); }
    // The control that click handlers ask about: the current system's selection, or nullptr
    // when there is no event system or nothing is selected.
    static SceneNode* SelectedControl() {
        UIEventSystem* current = Current();
        return current ? current->CurrentSelected() : nullptr;
    }
    void SetSelected(SceneNode* node) { selected_ = node; }

    // The feed. A second press by the same pointer first ends the one before, without a click.
    void PointerDown(Vec2 point, int pointerId = 0);
    // True when the release clicked a button.
    bool PointerUp(Vec2 point, int pointerId = 0);
    // A press and release at one point.
    bool Click(Vec2 point, int pointerId = 0);
    // Keyboard, gamepad and scripted input name a button by its node path
    // ("Canvas/Layer_mid/btn_stop", from a root of the loaded scenes) and reach it as the
    // pointer would at its centre: a button that is missing, inactive, not interactable or
    // drawn over (a panel or an ad in front of it) is not pressed; a warning, and false.
    //
    // PressButton is a key going down on the button: a press by `pointerId` (the key's own
    // number, apart from the mouse's and the fingers') at the button's centre, which selects
    // it and reaches its press handlers, and then a click at once, so that the game hears a
    // hit as the key goes down. ReleaseButton is the key coming up: the handlers of the node
    // that took the press hear the release, and nothing is clicked. A second press by the
    // same pointer first ends the one before.
    bool PressButton(std::string_view path, int pointerId);
    void ReleaseButton(int pointerId);
    // A press and release of the button at once (scripted input).
    bool ClickButton(std::string_view path);
    // The button at that path when a press would reach it now, else nullptr; says nothing.
    static Button* PressableButton(std::string_view path);

    // The topmost interactable button under a point, or nullptr: inactive nodes and buttons
    // that are not interactable are passed over; an image that blocks the pointer hides what
    // is below it.
    static Button* ButtonAt(Vec2 point);
    // The node at a slash path whose first step is a root of the current scene or of the kept
    // nodes; nullptr when a step is missing.
    static SceneNode* FindByPath(std::string_view path);

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    struct Press {
        int pointerId = 0;
        bool down = false;
        Handle<SceneNode> node;
    };
    Press* PressOf(int pointerId, bool create);
    bool Release(Vec2 point, int pointerId, bool mayClick);
    enum class Refusal { None, Missing, Hidden, Covered };
    // The button at the path, or nullptr and why it cannot be pressed.
    static Button* ButtonToPress(std::string_view path, Refusal& refusal);
    // The pointer number of ClickButton's press.
    static constexpr int kScriptedPointer = -1;
    void Deliver(SceneNode& node, const PointerEvent& event, bool down);

    Handle<SceneNode> selected_;
    std::array<Press, 24> presses_;                // ten fingers and the keys held with them
    std::vector<Handle<NodeBehaviour>> handlers_;  // reused between deliveries
    int delivering_ = 0;
};

}  // namespace quorin
