// Placeholder until templates are built from the scene data form.
#include "platform/assets/NodeTemplate.h"

#include <nlohmann/json.hpp>

#include "platform/runtime/SceneNode.h"

namespace quorin {

struct NodeTemplate::Data {
    nlohmann::json root;
};

NodeTemplate::NodeTemplate(std::string name, std::unique_ptr<Data> data)
    : Asset(std::move(name)), data_(std::move(data)) {}
NodeTemplate::~NodeTemplate() = default;

std::unique_ptr<NodeTemplate> NodeTemplate::Parse(std::string_view json, std::string name, AssetSource*,
                                                  std::string& error) {
    auto data = std::make_unique<Data>();
    data->root = nlohmann::json::parse(json, nullptr, false);
    if (data->root.is_discarded()) {
        error = name + ": not valid JSON";
        return nullptr;
    }
    return std::unique_ptr<NodeTemplate>(new NodeTemplate(std::move(name), std::move(data)));
}

SceneNode* NodeTemplate::Instantiate(SceneNode* parent) const {
    return SceneNode::Create(Name(), parent);
}

}  // namespace quorin
