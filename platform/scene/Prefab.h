#pragma once

#include <string>

#include "platform/runtime/Object.h"
#include "platform/runtime/SceneNode.h"
#include "platform/scene/NodeTemplate.h"

namespace quorin {

// What the game clones from: a template asset out of an archive (a panel, a key, the digits)
// or a live node used as a model. Pools, panels and the digit builders take either the same
// way. It reads as absent once its template or node is gone (an archive unloaded with its
// assets, a node destroyed), as a slot that was never set does.
class Prefab {
public:
    Prefab() = default;
    Prefab(Handle<NodeTemplate> nodeTemplate) : template_(nodeTemplate) {}
    Prefab(NodeTemplate* nodeTemplate) : template_(nodeTemplate) {}
    Prefab(Handle<SceneNode> node) : node_(node) {}
    Prefab(SceneNode* node) : node_(node) {}

    explicit operator bool() const { return template_ || node_; }
    // The template's asset name, or the model node's name: the key of its pools. Clones of a
    // template are named after its root node, which the game's archive names like the asset.
    const std::string& Name() const;
    // Clones under `parent` (nullptr: a root of the current scene), keeping the model's local
    // placement; the clone is named after the model with "(Clone)" appended. Behaviours run
    // their created hooks, then their enabled hooks where active. nullptr for an absent prefab
    // or when those hooks destroyed the clone.
    SceneNode* Instantiate(SceneNode* parent = nullptr) const;

    NodeTemplate* Template() const { return template_.get(); }
    SceneNode* Node() const { return node_.get(); }

    bool operator==(const Prefab& other) const = default;

private:
    Handle<NodeTemplate> template_;
    Handle<SceneNode> node_;
};

}  // namespace quorin
