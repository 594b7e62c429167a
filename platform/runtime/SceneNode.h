#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"
#include "platform/runtime/SiblingList.h"
#include "platform/runtime/TypeName.h"

namespace quorin {

class NodeBehaviour;
class Scene;

namespace detail {
template <class T>
const ComponentType& ComponentTypeOf();
void AttachLifecycle(NodeBehaviour& behaviour);
}  // namespace detail

// A node of the scene graph: a name, a tag, an active flag, a place in the hierarchy, a local
// placement and the components that give it meaning. Roots belong to a scene; children to
// their parent. Nodes are made with Create or Instantiate and ended with Destroy.
class SceneNode final : public Object {
public:
    // Makes a node under `parent`, or a root of the scene being built (the current scene
    // outside a scene load). New nodes are active.
    static SceneNode* Create(std::string name, SceneNode* parent = nullptr);
    ~SceneNode() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    // The idle list the node waits in, if any (the object pool's queues mark their nodes), so
    // a node handed back twice is told at once. Only compared, never followed.
    const void* idleIn = nullptr;

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    // Runs the enabled or disabled hooks of every behaviour below whose state changes: parents
    // first when activating, children first (last to first) when deactivating.
    void SetActive(bool active);

    SceneNode* Parent() const { return parent_; }
    SceneNode* Root();
    size_t ChildCount() const { return children_.size(); }
    SceneNode* Child(size_t index) const { return children_[index]; }
    // Position among the parent's children (or among the scene's roots).
    size_t SiblingIndex() const;
    void SetSiblingIndex(size_t index);
    // Moves the node under `parent` (nullptr: a root of its scene) as the last child. With
    // keepWorldPlacement the local placement is recomputed so the node stays where it is on
    // screen; otherwise the local values are kept. Refuses (with an error) to move a node
    // below itself, out of a subtree that is being destroyed, or into one.
    void SetParent(SceneNode* parent, bool keepWorldPlacement = true);
    // Finds a descendant by a slash-separated path of child names ("progress/bar"); the
    // first child of each name wins. nullptr when any step is missing.
    SceneNode* Find(std::string_view path) const;
    // The scene the node's root belongs to.
    Scene* OwnerScene() const;
    // Keeps the node's root (and so the node) alive across scene loads.
    void KeepAcrossSceneLoads();

    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 position) { localPosition_ = position; }
    float LocalRotation() const { return localRotation_; }  // degrees about the view axis
    void SetLocalRotation(float degrees) { localRotation_ = degrees; }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 scale) { localScale_ = scale; }
    Affine2 LocalMatrix() const { return Affine2::FromTRS(localPosition_, localRotation_, localScale_); }
    Affine2 WorldMatrix() const;
    Vec3 WorldPosition() const { return WorldMatrix().Apply({}); }
    void SetWorldPosition(Vec3 position);

    // Adds a component; a behaviour's created hook runs at once (or, while a scene or clone
    // is being built, once the build is complete), and its enabled hook when the node is active.
    // Returns nullptr when those hooks destroyed the component (or its node) at once.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        static_cast<Component*>(raw)->type_ = &detail::ComponentTypeOf<T>();
        Attach(std::move(component));
        Handle<T> added(raw);
        if constexpr (std::is_base_of_v<NodeBehaviour, T>) detail::AttachLifecycle(*raw);
        return added.get();
    }
    // The first component that is a T. For a final class that is one of exactly its type,
    // found by comparing type records, without a cast: the frame's lookups (a key's rectangle,
    // its controller, its fade) cost a few pointer compares.
    template <class T>
    T* GetComponent() const {
        if constexpr (std::is_final_v<T>) {
            const ComponentType* wanted = &detail::ComponentTypeOf<T>();
            for (const auto& component : components_) {
                if (component->type_ == wanted) return static_cast<T*>(component.get());
            }
        } else {
            for (const auto& component : components_) {
                if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
            }
        }
        return nullptr;
    }
    // Searches this node, then its descendants depth first; inactive nodes only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* own = GetComponent<T>()) return own;
        for (const auto& child : children_) {
            if (T* found = child->template GetComponentInChildren<T>(includeInactive)) return found;
        }
        return nullptr;
    }
    size_t ComponentCount() const { return components_.size(); }
    Component* ComponentAt(size_t index) const { return components_[index].get(); }

    // Changes whenever any node gains or loses a component, a parent or a child, or is
    // freed: what was derived from the shape of the graph (a layout's parent rectangle) may be
    // kept while it reads the same. Never 0.
    static uint64_t StructureVersion() { return structureVersion_; }

    // Visits this node and every descendant, parents first.
    template <class F>
    void VisitSubtree(F&& visit) {
        visit(*this);
        for (size_t i = 0; i < children_.size(); ++i) children_[i]->VisitSubtree(visit);
    }

protected:
    void DestroyNow() override;

private:
    friend class Component;
    friend class Scene;
    friend class SceneManager;
    friend class SiblingList;
    friend SceneNode* Instantiate(const SceneNode&, SceneNode*);

    explicit SceneNode(std::string name) : name_(std::move(name)) {}
    // Puts a new node under `parent`, or among the roots of the scene being built.
    static SceneNode* Place(std::unique_ptr<SceneNode> node, SceneNode* parent);
    void Attach(std::unique_ptr<Component> component);
    std::unique_ptr<Component> DetachComponent(Component* component);
    // Takes the node out of its parent's (or scene's) list; the caller owns it then.
    std::unique_ptr<SceneNode> DetachFromOwner();
    // The list this node is in: its parent's children, or its scene's roots.
    SiblingList& Siblings() const;
    void AdoptChild(std::unique_ptr<SceneNode> child);
    void UpdateActiveInHierarchy();
    std::unique_ptr<SceneNode> CloneTree(SceneNode* parent) const;
    static void StructureChanged() { ++structureVersion_; }

    static inline uint64_t structureVersion_ = 1;

    std::string name_;
    std::string tag_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroying_ = false;      // this node or an ancestor is being destroyed
    bool destroyStarted_ = false;  // DestroyNow was called on this node itself
    SceneNode* parent_ = nullptr;
    Scene* scene_ = nullptr;  // set on roots only
    SiblingList children_;
    size_t siblingSlot_ = 0;  // in the parent's children or the scene's roots
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 localPosition_;
    float localRotation_ = 0;
    Vec3 localScale_{1, 1, 1};
};

// Clones `original` with its components and descendants under `parent` (nullptr: a root of
// the current scene). The clone's root is named after the original with "(Clone)" appended
// and keeps the original's local placement. Behaviours of the clone run their created hooks,
// then their enabled hooks where active. Returns nullptr when those hooks destroyed the clone.
SceneNode* Instantiate(const SceneNode& original, SceneNode* parent = nullptr);

namespace detail {
template <class T>
const ComponentType& ComponentTypeOf() {
    static const ComponentType type = [] {
        ComponentType made;
        made.name = TypeName<T>();
        if constexpr (std::is_copy_constructible_v<T>) {
            made.copy = [](const Component& original) -> std::unique_ptr<Component> {
                return std::make_unique<T>(static_cast<const T&>(original));
            };
        }
        return made;
    }();
    return type;
}
}  // namespace detail

}  // namespace quorin
