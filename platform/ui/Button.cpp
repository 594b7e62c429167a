/*
 * Keeps a button listed in PressTakers for its whole life and joins its own switch with the
 * FadeGroups above it. Click hands over to the ClickEvent, whose bindings come from the scene
 * data.
 */
#include "platform/ui/Button.h"

#include "platform/runtime/ComponentRegistry.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/PressTakers.h"

namespace quorin {

Button::Button() { PressTakers::Add(*this); }

Button::Button(const Button& other) : Component(other), interactable(other.interactable), onClick(other.onClick) {
    PressTakers::Add(*this);
}

Button::~Button() { PressTakers::Remove(*this); }

bool Button::IsInteractable() const { return interactable && Node() && FadeGroup::InteractableAt(*Node()); }

// Passes Id along so that the event can tell when a callee has destroyed this button; without a
// node nothing runs.
void Button::Click() {
    if (SceneNode* node = Node()) onClick.Invoke(*node, Id());
}

QUORIN_REGISTER_COMPONENT(Button, "button", 60,
                          .Field("interactable", &Button::interactable)
                              .Field("onClick", ComponentRegistry::Kind::Bindings)
                              .Finish([](Button& button, const ComponentRegistry::Values& data) {
                                  button.onClick.bindings = data.Get("onClick", std::vector<MethodBinding>());
                              }));

}  // namespace quorin
