/*
 * Works out what the fade groups on a node and its ancestors add up to by climbing the parent
 * chain on each call. Nothing is cached, so a changed group counts from the next call.
 */
#include "platform/ui/FadeGroup.h"

#include "platform/runtime/ComponentRegistry.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

float FadeGroup::AlphaAt(const SceneNode& node) {
    float alpha = 1;
    for (const SceneNode* each = &node; each; each = each->Parent()) {
        if (const auto* group = each->GetComponent<FadeGroup>()) alpha *= group->alpha;
    }
    return alpha;
}

bool FadeGroup::InteractableAt(const SceneNode& node) {
    for (const SceneNode* each = &node; each; each = each->Parent()) {
        const auto* group = each->GetComponent<FadeGroup>();
        // One such group settles it: an interactable group nearer the node cannot switch it back
        // on.
        if (group && !group->interactable) return false;
    }
    return true;
}

QUORIN_REGISTER_COMPONENT(FadeGroup, "fade", 50,
                          .Field("alpha", &FadeGroup::alpha, ComponentRegistry::FromZeroToOne)
                              .Field("interactable", &FadeGroup::interactable));

}  // namespace quorin
