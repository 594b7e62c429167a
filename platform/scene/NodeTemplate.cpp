/*
 * Keeps one parsed node tree as an asset and builds live nodes from it on request. The decoder
 * registered at program start passes file bytes to Parse, which accepts a tree with exactly one
 * root, and Instantiate relies on that when it builds root 0.
 */
#include "platform/scene/NodeTemplate.h"

#include "platform/assets/AssetDecoder.h"
#include "platform/scene/SceneData.h"

namespace quorin {
namespace {

// Archives and the resource folder hand template files to the template reader.
[[maybe_unused]] const bool kDecoderRegistered =
    (AssetDecoder::Register(
         AssetKind::NodeTemplate,
         [](ByteView bytes, std::string name, AssetSource* sprites, std::string& error) -> std::unique_ptr<Asset> {
             std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
             return NodeTemplate::Parse(text, std::move(name), sprites, error);
         }),
     true);

}  // namespace

NodeTemplate::NodeTemplate(std::string name, std::unique_ptr<SceneData> nodes)
    : Asset(std::move(name)), nodes_(std::move(nodes)) {}
// Defaulted here, where SceneData is a complete type, because the unique_ptr member has to delete
// it.
NodeTemplate::~NodeTemplate() = default;

std::unique_ptr<NodeTemplate> NodeTemplate::Parse(std::string_view json, std::string name, AssetSource* assets,
                                                  std::string& error) {
    // The name is only lent here, since the root count error and the asset still need it.
    std::unique_ptr<SceneData> nodes = SceneData::Parse(json, name, assets, error);
    if (!nodes) return nullptr;
    if (nodes->RootCount() != 1) {
        error = name + ": a template holds exactly one root node, not " + std::to_string(nodes->RootCount());
        return nullptr;
    }
    // std::make_unique cannot reach the private constructor.
    return std::unique_ptr<NodeTemplate>(new NodeTemplate(std::move(name), std::move(nodes)));
}

// SceneData holds the hooks back until the whole subtree stands.
SceneNode* NodeTemplate::Instantiate(SceneNode* parent) const { return nodes_->BuildRoot(0, parent, "(Clone)"); }

}  // namespace quorin
