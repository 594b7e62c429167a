#pragma once

#include <string>

#include "platform/runtime/SceneNode.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectLayout.h"

namespace quorin::testing {

// A root node with a canvas and a layout stretched over it, as a scene's UI root is.
inline SceneNode* CreateStretchedCanvas(std::string name = "Canvas") {
    SceneNode* root = SceneNode::Create(std::move(name));
    root->AddComponent<Canvas>();
    auto* layout = root->AddComponent<RectLayout>();
    layout->SetAnchors({0, 0}, {1, 1});
    layout->SetSizeDelta({0, 0});
    layout->SetAnchoredPosition({0, 0});
    return root;
}

}  // namespace quorin::testing
