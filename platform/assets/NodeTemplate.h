#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/Asset.h"

namespace quorin {

class AssetSource;
class SceneNode;

// A node subtree kept as data (a panel, a key, the digits), made into live nodes on request.
class NodeTemplate : public Asset {
public:
    ~NodeTemplate() override;
    AssetKind Kind() const override { return AssetKind::NodeTemplate; }

    // Reads a template from its JSON text. Sprites it names are resolved through the source,
    // which must outlive the template (nullptr: the template names no sprites). nullptr and an
    // error naming the source, the node path and the field when the data is malformed.
    static std::unique_ptr<NodeTemplate> Parse(std::string_view json, std::string name, AssetSource* assets,
                                               std::string& error);

    // Makes live nodes under the parent (a new root when nullptr): behaviours created and their
    // created hooks run, enabled hooks for active nodes. Returns the subtree's root.
    SceneNode* Instantiate(SceneNode* parent = nullptr) const;

private:
    struct Data;
    NodeTemplate(std::string name, std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
};

}  // namespace quorin
