/*
 * Names and clones a model: the live template if there is one, else the live node, else nothing to
 * clone.
 */
#include "platform/scene/Prefab.h"

namespace quorin {

const std::string& Prefab::Name() const {
    static const std::string kNone;
    if (template_) return template_->Name();
    if (node_) return node_->Name();
    return kNone;
}

SceneNode* Prefab::Instantiate(SceneNode* parent) const {
    if (template_) return template_->Instantiate(parent);
    if (node_) return quorin::Instantiate(*node_, parent);
    return nullptr;
}

}  // namespace quorin
