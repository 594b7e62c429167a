#include "platform/ui/UIEventSystem.h"

#include <algorithm>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIWalk.h"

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
    for (size_t i = systems.size(); i-- > 0;) {
        if (UIEventSystem* system = systems[i].get()) return system;
    }
    return nullptr;
}

void UIEventSystem::OnEnabled() {
    auto& systems = EnabledSystems();
    std::erase_if(systems, [this](const Handle<UIEventSystem>& each) { return !each || each.get() == this; });
    systems.emplace_back(this);
}

void UIEventSystem::OnDisabled() {
    std::erase_if(EnabledSystems(), [this](const Handle<UIEventSystem>& each) { return !each || each.get() == this; });
    for (Press& press : presses_) press = {};
}

Button* UIEventSystem::ButtonAt(Vec2 point) {
    SceneNode* topmost = nullptr;
    UIWalk::Run([&](const UIWalk::Visit& visit) {
        if (!visit.interactable) return;
        bool takesPointer = (visit.parts.button && visit.parts.button->interactable) ||
                            (visit.parts.image && visit.parts.image->blocksPointer);
        // Later in drawing order is on top, so the last hit wins.
        if (takesPointer && WorldQuad::FromRect(visit.world, visit.rect).Contains(point)) topmost = &visit.node;
    });
    // What took the pointer belongs to the nearest button at or above it, if any.
    for (SceneNode* node = topmost; node; node = node->Parent()) {
        if (auto* button = node->GetComponent<Button>()) return button->IsInteractable() ? button : nullptr;
    }
    return nullptr;
}

SceneNode* UIEventSystem::FindByPath(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    SceneNode* root = SceneManager::ActiveScene().FindRoot(rootName);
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
            press.pointerId = pointerId;
            return &press;
        }
    }
    return nullptr;  // more fingers than anyone has: ignored
}

void UIEventSystem::Deliver(SceneNode& node, const PointerEvent& event, bool down) {
    // A handler may add or remove behaviours; those on the node when the event came hear it.
    std::vector<Handle<NodeBehaviour>> nested;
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
        if (!self) return;  // a handler took the event system down with it
    }
    --delivering_;
}

void UIEventSystem::PointerDown(Vec2 point, int pointerId) {
    Handle<UIEventSystem> self(this);
    if (PressOf(pointerId, false)) {
        Release(point, pointerId, false);
        if (!self) return;
    }
    Press* press = PressOf(pointerId, true);
    if (!press) return;
    Button* button = ButtonAt(point);
    SceneNode* node = button ? button->Node() : nullptr;
    press->down = true;
    press->node = node;
    selected_ = node;
    if (node) Deliver(*node, {point, pointerId}, true);
}

bool UIEventSystem::PointerUp(Vec2 point, int pointerId) { return Release(point, pointerId, true); }

bool UIEventSystem::Release(Vec2 point, int pointerId, bool mayClick) {
    Press* press = PressOf(pointerId, false);
    if (!press) return false;
    Handle<SceneNode> pressed = press->node;
    *press = {};
    Handle<UIEventSystem> self(this);
    if (SceneNode* node = pressed.get()) Deliver(*node, {point, pointerId}, false);
    if (!self || !pressed || !mayClick) return false;
    Button* button = ButtonAt(point);
    if (!button || button->Node() != pressed.get()) return false;
    selected_ = pressed;
    button->Click();
    return true;
}

bool UIEventSystem::Click(Vec2 point, int pointerId) {
    Handle<UIEventSystem> self(this);
    PointerDown(point, pointerId);
    return self && PointerUp(point, pointerId);
}

bool UIEventSystem::ClickButton(std::string_view path) {
    SceneNode* node = FindByPath(path);
    Button* button = node ? node->GetComponent<Button>() : nullptr;
    if (!button) {
        Log::Warning("No button to click at " + std::string(path));
        return false;
    }
    if (!node->ActiveInHierarchy() || !button->IsInteractable()) {
        Log::Warning("Button " + std::string(path) + " cannot be clicked now: it is hidden or not interactable");
        return false;
    }
    selected_ = node;
    button->Click();
    return true;
}

}  // namespace quorin
