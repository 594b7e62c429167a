#include "platform/ui/UIEventSystem.h"

#include <algorithm>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ClipRect.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PressTakers.h"
#include "platform/ui/RectLayout.h"

namespace quorin {
namespace {

std::vector<Handle<UIEventSystem>>& EnabledSystems() {
    static auto* systems = new std::vector<Handle<UIEventSystem>>;  // immortal, like the other runtime tables
    return *systems;
}

}  // namespace

QUORIN_REGISTER_BEHAVIOUR(UIEventSystem);

UIEventSystem* UIEventSystem::Current() {
    auto& systems = EnabledSystems();
    // Searched from the back, so the system enabled last is the current one. The decrement inside
    // the test lets an unsigned index stop after 0.
    for (size_t i = systems.size(); i-- > 0;) {
        if (UIEventSystem* system = systems[i].get()) return system;
    }
    return nullptr;
}

void UIEventSystem::OnEnabled() {
    auto& systems = EnabledSystems();
    // Removing this system before appending it keeps it in the list once and moves it to the end
    // when it is enabled again. Handles that have gone empty are dropped on the way.
    std::erase_if(systems, [this](const Handle<UIEventSystem>& each) { return !each || each.get() == this; });
    systems.emplace_back(this);
}

void UIEventSystem::OnDisabled() {
    std::erase_if(EnabledSystems(), [this](const Handle<UIEventSystem>& each) { return !each || each.get() == this; });
    // Held presses are forgotten without OnPointerUp being sent, and a later PointerUp for them
    // finds no slot and returns false.
    for (Press& press : presses_) press = {};
}

namespace {

// True when `later` is drawn after `earlier` (so on top of it): later in a depth-first walk of
// the loaded scenes, the current scene's roots before the kept ones, parents before children,
// siblings in order. Both are in a loaded scene.
bool DrawnAfter(const SceneNode& later, const SceneNode& earlier) {
    if (&later == &earlier) return false;
    // Climb the deeper one to the other's depth; a node is drawn after its ancestors.
    auto depthOf = [](const SceneNode* node) {
        size_t depth = 0;
        for (; node->Parent(); node = node->Parent()) ++depth;
        return depth;
    };
    const SceneNode* a = &later;
    const SceneNode* b = &earlier;
    size_t depthA = depthOf(a);
    size_t depthB = depthOf(b);
    for (; depthA > depthB; --depthA) {
        if (a->Parent() == b) return true;
        a = a->Parent();
    }
    for (; depthB > depthA; --depthB) {
        if (b->Parent() == a) return false;
        b = b->Parent();
    }
    // Now siblings below one parent, or roots.
    while (a->Parent() != b->Parent()) {
        a = a->Parent();
        b = b->Parent();
    }
    if (!a->Parent() && a->OwnerScene() != b->OwnerScene()) return a->OwnerScene() == &SceneManager::KeptScene();
    return a->SiblingIndex() > b->SiblingIndex();
}

// Whether the node takes part in the walk of the loaded scenes (active, under a loaded root)
// and no fade group on it or above it shuts the pointer out.
bool ReachableByPointer(const SceneNode& node) {
    if (!node.ActiveInHierarchy()) return false;
    const Scene* scene = node.OwnerScene();
    if (scene != &SceneManager::ActiveScene() && scene != &SceneManager::KeptScene()) return false;
    for (const SceneNode* each = &node; each; each = each->Parent()) {
        const auto* group = each->GetComponent<FadeGroup>();
        if (group && !group->interactable) return false;
    }
    return true;
}

// The first part of exactly that class on the node, as the drawing walk picks parts.
template <class T>
const T* ExactPart(const SceneNode& node) {
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        const Component* part = node.ComponentAt(i);
        if (&part->Type() == &detail::ComponentTypeOf<T>()) return static_cast<const T*>(part);
    }
    return nullptr;
}

// Where the drawing walk puts a node: its placement on the canvas and the cut of the clip
// rectangles above it, worked out from the root down in the walk's own order of operations, so
// that a hit here is a hit on what was drawn.
struct Placement {
    Affine2 world;
    UIRect cut;
    bool isCut = false;
};

Placement PlacementOf(const SceneNode& node) {
    Placement placement;
    if (const SceneNode* parent = node.Parent()) {
        placement = PlacementOf(*parent);
        const auto* layout = ExactPart<RectLayout>(*parent);
        if (layout && ExactPart<ClipRect>(*parent)) {
            const UIRect cut = ClipRect::BoundsOf(WorldQuad::FromRect(placement.world, layout->Rect()));
            placement.cut = placement.isCut ? ClipRect::Intersect(cut, placement.cut) : cut;
            placement.isCut = true;
        }
    }
    placement.world = placement.world * node.LocalMatrix();
    return placement;
}

// The topmost node under a point that takes the pointer: an interactable button, or an image
// that blocks the pointer. Only the components that can take a press are asked, so the cost
// does not grow with the nodes on screen that take none.
SceneNode* TopmostTakerAt(Vec2 point) {
    SceneNode* topmost = nullptr;
    for (const Component* taker : PressTakers::All()) {
        SceneNode* node = taker->Node();
        if (!node || (topmost && (node == topmost || !DrawnAfter(*node, *topmost)))) continue;
        if (&taker->Type() == &detail::ComponentTypeOf<Button>() && !static_cast<const Button*>(taker)->interactable)
            continue;
        // Only nodes laid out on the canvas are drawn, and so only they can be hit.
        const auto* layout = node->GetComponent<RectLayout>();
        if (!layout || !ReachableByPointer(*node)) continue;
        const Placement placement = PlacementOf(*node);
        if (placement.isCut && !ClipRect::Holds(placement.cut, point)) continue;
        if (WorldQuad::FromRect(placement.world, layout->Rect()).Contains(point)) topmost = node;
    }
    return topmost;
}

// What took the pointer belongs to the nearest button at or above it, if any.
Button* ButtonOwning(SceneNode* node) {
    // Starts at the node itself and climbs, so an image nested inside a button counts as that
    // button.
    for (; node; node = node->Parent()) {
        if (auto* button = node->GetComponent<Button>()) return button;
    }
    return nullptr;
}

// Where a key presses a button: the centre of its rectangle on the canvas.
Vec2 CentreOf(const SceneNode& node) {
    const auto* layout = node.GetComponent<RectLayout>();
    if (!layout) return {};
    // The mean of the four corners is the centre of a rotated rectangle too: (0,0), (100,0),
    // (100,40) and (0,40) sum to (200,80), giving (50,20).
    const WorldQuad quad = layout->WorldCorners();
    Vec2 sum;
    for (const Vec2& corner : quad.corners) sum = sum + corner;
    return sum * 0.25f;
}

}  // namespace

Button* UIEventSystem::ButtonAt(Vec2 point) {
    Button* button = ButtonOwning(TopmostTakerAt(point));
    // The search ends at the owner found: when that button cannot be pressed, the press reaches
    // nothing, and no button underneath is tried.
    return button && button->IsInteractable() ? button : nullptr;
}

SceneNode* UIEventSystem::FindByPath(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // "menu/play" looks for a root "menu" and then for "play" below it. Without a slash the whole
    // path is the root's name.
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    SceneNode* root = SceneManager::ActiveScene().FindRoot(rootName);
    // The kept scene is asked only when the active scene has no root of that name; a path that
    // fails further down is not tried there.
    if (!root) root = SceneManager::KeptScene().FindRoot(rootName);
    if (!root || slash == std::string_view::npos) return root;
    return root->Find(path.substr(slash + 1));
}

UIEventSystem::Press* UIEventSystem::PressOf(int pointerId, bool create) {
    for (Press& press : presses_) {
        if (press.down && press.pointerId == pointerId) return &press;
    }
    if (!create) return nullptr;
    for (Press& press : presses_) {
        if (!press.down) {
            // The slot is not taken yet: it stays free until the caller sets down.
            press.pointerId = pointerId;
            return &press;
        }
    }
    return nullptr;  // more fingers than anyone has: ignored
}

void UIEventSystem::Deliver(SceneNode& node, const PointerEvent& event, bool down) {
    // A handler may add or remove behaviours; those on the node when the event came hear it.
    std::vector<Handle<NodeBehaviour>> nested;
    // The member list is reused to save allocations, but a handler can cause another delivery
    // while the outer loop is still reading it, so nested deliveries fill a list of their own.
    std::vector<Handle<NodeBehaviour>>& targets = delivering_ == 0 ? handlers_ : nested;
    targets.clear();
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        auto* behaviour = dynamic_cast<NodeBehaviour*>(node.ComponentAt(i));
        if (behaviour && dynamic_cast<PointerPressHandler*>(behaviour)) targets.emplace_back(behaviour);
    }
    Handle<UIEventSystem> self(this);
    ++delivering_;
    for (size_t i = 0; i < targets.size(); ++i) {
        NodeBehaviour* behaviour = targets[i].get();
        // Tested just before each call, since an earlier handler may have destroyed or disabled
        // this one.
        if (!behaviour || !behaviour->IsActiveAndEnabled()) continue;
        auto* handler = dynamic_cast<PointerPressHandler*>(behaviour);
        std::string_view typeName = behaviour->Type().name;  // the handler may destroy itself
        try {
            if (down) {
                handler->OnPointerDown(event);
            } else {
                handler->OnPointerUp(event);
            }
        } catch (...) {
            Log::Error(std::string(typeName) + " failed in " + (down ? "OnPointerDown" : "OnPointerUp") + ": " +
                       CaughtErrorText());
        }
        // The target list and the delivery count may belong to the destroyed object, so neither is
        // touched again.
        if (!self) return;  // a handler took the event system down with it
    }
    --delivering_;
}

void UIEventSystem::PointerDown(Vec2 point, int pointerId) {
    Handle<UIEventSystem> self(this);
    // A second press without a release first ends the old one, with no click, so the old node gets
    // its OnPointerUp before the new press begins.
    if (PressOf(pointerId, false)) {
        Release(point, pointerId, false);
        if (!self) return;
    }
    Press* press = PressOf(pointerId, true);
    if (!press) return;
    Button* button = ButtonAt(point);
    SceneNode* node = button ? button->Node() : nullptr;
    // The slot is filled before the handlers run, so one that calls back in finds the pointer
    // down. A press on no button is recorded as well, with an empty node, and clears the
    // selection.
    press->down = true;
    press->node = node;
    selected_ = node;
    if (node) Deliver(*node, {point, pointerId}, true);
}

bool UIEventSystem::PointerUp(Vec2 point, int pointerId) { return Release(point, pointerId, true); }

bool UIEventSystem::Release(Vec2 point, int pointerId, bool mayClick) {
    Press* press = PressOf(pointerId, false);
    if (!press) return false;
    // The node is copied out and the slot freed before the handlers run, so a handler that
    // releases the same pointer again finds no press.
    Handle<SceneNode> pressed = press->node;
    *press = {};
    Handle<UIEventSystem> self(this);
    if (SceneNode* node = pressed.get()) Deliver(*node, {point, pointerId}, false);
    if (!self || !pressed || !mayClick) return false;
    // Looked up again after the release handlers, which may have changed what lies under the
    // point. Pressing one button and releasing over another tells the first of the release and
    // clicks neither.
    Button* button = ButtonAt(point);
    if (!button || button->Node() != pressed.get()) return false;
    // The click comes last and nothing of this object is used after it, so it may destroy the
    // event system.
    selected_ = pressed;
    button->Click();
    return true;
}

bool UIEventSystem::Click(Vec2 point, int pointerId) {
    Handle<UIEventSystem> self(this);
    PointerDown(point, pointerId);
    // If a press handler destroyed the system, the release is skipped and the result is false.
    return self && PointerUp(point, pointerId);
}

// The refusal is written only when nullptr is returned. The button must be on the named node
// itself; its ancestors are not searched.
Button* UIEventSystem::ButtonToPress(std::string_view path, Refusal& refusal) {
    SceneNode* node = FindByPath(path);
    Button* button = node ? node->GetComponent<Button>() : nullptr;
    if (!button) {
        refusal = Refusal::Missing;
        return nullptr;
    }
    if (!node->ActiveInHierarchy() || !button->IsInteractable()) {
        refusal = Refusal::Hidden;
        return nullptr;
    }
    // Something that takes the pointer over the button's centre hides it from keys as well.
    // Nothing at all there (a button of no size) leaves it to the key.
    SceneNode* topmost = TopmostTakerAt(CentreOf(*node));
    // A cover that belongs to this same button, such as its own image, does not count against it.
    if (topmost && ButtonOwning(topmost) != button) {
        refusal = Refusal::Covered;
        return nullptr;
    }
    return button;
}

Button* UIEventSystem::PressableButton(std::string_view path) {
    Refusal refusal = Refusal::None;
    return ButtonToPress(path, refusal);
}

// Here the click comes with the press, not the release. The pointer then stays down until
// ReleaseButton, which releases without clicking, so one press gives one click.
bool UIEventSystem::PressButton(std::string_view path, int pointerId) {
    Refusal refusal = Refusal::None;
    Button* button = ButtonToPress(path, refusal);
    if (!button) {
        if (refusal == Refusal::Missing) {
            Log::Warning("No button to click at " + std::string(path));
        } else {
            Log::Warning(
                "Button " + std::string(path) + " cannot be clicked now: " +
                (refusal == Refusal::Hidden ? "it is hidden or not interactable" : "something is drawn over it"));
        }
        return false;
    }
    Handle<UIEventSystem> self(this);
    Handle<Button> pressedButton(button);
    SceneNode* node = button->Node();
    // The pointer may still hold another button, which is released first. Its handlers can destroy
    // this system or the new button, hence the test after it.
    if (PressOf(pointerId, false)) {
        ReleaseButton(pointerId);
        if (!self || !pressedButton) return false;
    }
    const Vec2 centre = CentreOf(*node);
    Press* press = PressOf(pointerId, true);
    if (!press) return false;
    press->down = true;
    press->node = node;
    selected_ = node;
    Deliver(*node, {centre, pointerId}, true);
    // A press handler may hide, disable or destroy the button, or the event system itself.
    if (!self || !pressedButton || !node->ActiveInHierarchy() || !pressedButton->IsInteractable()) return false;
    // Set again because a press handler may have changed the selection.
    selected_ = node;
    pressedButton->Click();
    return true;
}

void UIEventSystem::ReleaseButton(int pointerId) {
    Press* press = PressOf(pointerId, false);
    if (!press) return;
    const SceneNode* node = press->node.get();
    // When the node is gone there is nobody to tell, but Release still has to run to free the
    // slot.
    Release(node ? CentreOf(*node) : Vec2{}, pointerId, false);
}

bool UIEventSystem::ClickButton(std::string_view path) {
    Handle<UIEventSystem> self(this);
    const bool clicked = PressButton(path, kScriptedPointer);
    // Runs even when nothing was clicked: a press handler may have hidden the button after the
    // slot was taken, and the slot would otherwise stay down.
    if (self) ReleaseButton(kScriptedPointer);
    return clicked;
}

}  // namespace quorin
