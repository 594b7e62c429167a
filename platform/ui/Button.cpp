#include "platform/ui/Button.h"

#include "platform/runtime/SceneNode.h"
#include "platform/ui/FadeGroup.h"

namespace quorin {

bool Button::IsInteractable() const { return interactable && Node() && FadeGroup::InteractableAt(*Node()); }

void Button::Click() {
    if (SceneNode* node = Node()) onClick.Invoke(*node, Id());
}

}  // namespace quorin
