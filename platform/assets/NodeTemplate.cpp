/*
 * Turns JSON scene data with exactly one root into an asset that can be built into live nodes.
 * Parse checks the root count up front, which is what lets Instantiate build root 0 without a
 * check of its own.
 */
#include "platform/assets/NodeTemplate.h"

#include "platform/runtime/SceneData.h"

namespace quorin {

NodeTemplate::NodeTemplate(std::string name, std::unique_ptr<SceneData> nodes)
    : Asset(std::move(name)), nodes_(std::move(nodes)) {}
NodeTemplate::~NodeTemplate() = default;

std::unique_ptr<NodeTemplate> NodeTemplate::Parse(std::string_view json, std::string name, AssetSource* assets,
                                                  std::string& error) {
    std::unique_ptr<SceneData> nodes = SceneData::Parse(json, name, assets, error);
    if (!nodes) return nullptr;
    if (nodes->RootCount() != 1) {
        error = name + ": a template holds exactly one root node, not " + std::to_string(nodes->RootCount());
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<NodeTemplate>(new NodeTemplate(std::move(name), std::move(nodes)));
}

// SceneData holds the hooks back until the whole subtree stands.
SceneNode* NodeTemplate::Instantiate(SceneNode* parent) const { return nodes_->BuildRoot(0, parent, "(Clone)"); }

}  // namespace quorin
