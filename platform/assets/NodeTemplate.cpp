#include "platform/assets/NodeTemplate.h"

#include "platform/runtime/Lifecycle.h"
#include "platform/runtime/SceneData.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

struct NodeTemplate::Data {
    std::unique_ptr<SceneData> nodes;
};

NodeTemplate::NodeTemplate(std::string name, std::unique_ptr<Data> data)
    : Asset(std::move(name)), data_(std::move(data)) {}
NodeTemplate::~NodeTemplate() = default;

std::unique_ptr<NodeTemplate> NodeTemplate::Parse(std::string_view json, std::string name, AssetSource* assets,
                                                  std::string& error) {
    auto data = std::make_unique<Data>();
    data->nodes = SceneData::Parse(json, name, assets, error);
    if (!data->nodes) return nullptr;
    if (data->nodes->RootCount() != 1) {
        error = name + ": a template holds exactly one root node, not " + std::to_string(data->nodes->RootCount());
        return nullptr;
    }
    return std::unique_ptr<NodeTemplate>(new NodeTemplate(std::move(name), std::move(data)));
}

SceneNode* NodeTemplate::Instantiate(SceneNode* parent) const {
    Handle<SceneNode> root;
    {
        Lifecycle::BuildScope build;  // hooks run once the whole subtree stands
        root = data_->nodes->BuildRoot(0, parent, "(Clone)");
    }
    return root.get();
}

}  // namespace quorin
