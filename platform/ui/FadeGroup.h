#pragma once

#include "platform/runtime/Component.h"

namespace quorin {

class SceneNode;

// The alpha of a node and everything below it: what is drawn there is multiplied by it, and
// groups inside groups multiply. A group that is not interactable makes its subtree ignore
// the pointer: its buttons cannot be pressed and its images block nothing.
class FadeGroup final : public Component {
public:
    FadeGroup() = default;
    FadeGroup(const FadeGroup&) = default;

    float alpha = 1;
    bool interactable = true;

    // The product of the alphas of the groups on the node and above it (1 without any).
    static float AlphaAt(const SceneNode& node);
    // False when a group on the node or above it is not interactable.
    static bool InteractableAt(const SceneNode& node);
};

}  // namespace quorin
