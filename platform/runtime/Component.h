#pragma once

#include <memory>
#include <string_view>

#include "platform/runtime/Object.h"

namespace quorin {

class SceneNode;
class Component;

// What the runtime knows of a component class: its name, how to copy it into a clone, and
// whether it has per-frame work. Filled in once per class by SceneNode::AddComponent.
struct ComponentType {
    std::string_view name;
    std::unique_ptr<Component> (*copy)(const Component&) = nullptr;  // nullptr: not copyable
    // Cleared the first time a behaviour of the class reaches the base frame hook, which
    // means the class has no per-frame work; its behaviours then leave the frame list.
    mutable bool hasFrameHook = true;
};

// A piece of a node: a behaviour, a widget, a collider. Owned by its node.
class Component : public Object {
public:
    SceneNode* Node() const { return node_; }
    const ComponentType& Type() const { return *type_; }

protected:
    Component() = default;
    // A copy belongs to no node yet; the clone that makes it attaches it.
    Component(const Component& other) : Object(other), type_(other.type_) {}
    void DestroyNow() override;

private:
    friend class SceneNode;
    SceneNode* node_ = nullptr;
    const ComponentType* type_ = nullptr;
};

}  // namespace quorin
