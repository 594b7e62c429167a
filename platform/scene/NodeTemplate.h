#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/Asset.h"

namespace quorin {

class AssetSource;
class SceneData;
class SceneNode;

// A node subtree kept as data (a panel, a key, the digits), made into live nodes on request.
// The data form is that of scene files (SceneData), with exactly one root node.
class NodeTemplate : public Asset {
public:
    ~NodeTemplate() override;
    static constexpr AssetKind kKind = AssetKind::NodeTemplate;
    AssetKind Kind() const override { return kKind; }

    // Reads a template from its JSON text. Sprites it names are looked up in the source while
    // it is read and kept by handle (nullptr: the template names no sprites). nullptr and an
    // error naming the source, the node path and the field when the data is malformed.
    static std::unique_ptr<NodeTemplate> Parse(std::string_view json, std::string name, AssetSource* assets,
                                               std::string& error);

    // Makes live nodes under the parent (a new root of the current scene when nullptr):
    // behaviours created with their settings, then their created hooks run, and enabled hooks
    // for active nodes. The root is named after the template's root node with "(Clone)"
    // appended, as any clone of a template is. Returns the root, or nullptr when the new
    // behaviours' own hooks destroyed it.
    SceneNode* Instantiate(SceneNode* parent = nullptr) const;

private:
    NodeTemplate(std::string name, std::unique_ptr<SceneData> nodes);
    std::unique_ptr<SceneData> nodes_;
};

}  // namespace quorin
