/*
 * Builds, moves, clones and frees the nodes of the tree, passing ownership as a unique_ptr from
 * one sibling list to another. A node's parent_, or scene_ for a root, names the list that holds
 * it, so these fields must agree with the list before the node is detached or reindexed. Active
 * state is cached in each node: a change recomputes it downward first and tells Lifecycle
 * afterwards. Destroying a node runs the hooks while the subtree is still attached, then detaches
 * it and frees it, or hands it to TaskScheduler when a step is running.
 */
#include "platform/runtime/SceneNode.h"

#include <algorithm>
#include <string>

#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Lifecycle.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Scene.h"

namespace quorin {
namespace {

// "Stage/Garden": the names from the root down, for messages.
std::string PathOf(const SceneNode& node) {
    std::string path = node.Name();
    for (const SceneNode* parent = node.Parent(); parent; parent = parent->Parent()) path = parent->Name() + "/" + path;
    return path;
}

}  // namespace

namespace detail {
void AttachLifecycle(NodeBehaviour& behaviour) { Lifecycle::Attached(behaviour); }
}  // namespace detail

// Detaching comes first, so the node's lookups stop finding this component even if its memory
// lasts to the end of a step. A component without a node is only invalidated; nothing here frees
// it.
void Component::DestroyNow() {
    if (SceneNode* node = node_) {
        std::unique_ptr<Component> owned = node->DetachComponent(this);
        if (TaskScheduler::InStep()) {
            Invalidate();
            TaskScheduler::FreeAfterStep(std::move(owned));
        }
        return;  // otherwise `owned` frees this component here
    }
    Invalidate();
}

SceneNode* SceneNode::Place(std::unique_ptr<SceneNode> node, SceneNode* parent) {
    SceneNode* raw = node.get();
    StructureChanged();
    if (parent) {
        parent->AdoptChild(std::move(node));
    } else {
        Scene& scene = SceneManager::SceneForNewRoots();
        raw->scene_ = &scene;
        scene.roots_.PushBack(std::move(node));
    }
    // Runs after the node has its parent_: a new node under an inactive parent keeps activeSelf_
    // true but ends with activeInHierarchy_ false.
    raw->UpdateActiveInHierarchy();
    return raw;
}

SceneNode* SceneNode::Create(std::string name, SceneNode* parent) {
    return Place(std::unique_ptr<SceneNode>(new SceneNode(std::move(name))), parent);
}

SceneNode::~SceneNode() {
    // Children and components go first, while this node is still whole for them to look at.
    StructureChanged();
    // Explicit, because components_ is declared after children_ and member destruction would free
    // the components first.
    children_.Clear();
    components_.clear();
}

SceneNode* SceneNode::Root() {
    SceneNode* node = this;
    while (node->parent_) node = node->parent_;
    return node;
}

Scene* SceneNode::OwnerScene() const {
    const SceneNode* node = this;
    while (node->parent_) node = node->parent_;
    return node->scene_;
}

void SceneNode::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    bool wasActive = activeInHierarchy_;
    UpdateActiveInHierarchy();
    // Under an inactive parent, SetActive(true) changes only activeSelf_; the effective state
    // stays false and Lifecycle is not called.
    if (activeInHierarchy_ != wasActive) Lifecycle::RefreshSubtree(*this, activeInHierarchy_);
}

void SceneNode::UpdateActiveInHierarchy() {
    activeInHierarchy_ = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    for (auto& child : children_) child->UpdateActiveInHierarchy();
}

SiblingList& SceneNode::Siblings() const { return parent_ ? parent_->children_ : scene_->roots_; }

size_t SceneNode::SiblingIndex() const { return Siblings().IndexOf(*this); }

void SceneNode::SetSiblingIndex(size_t index) { Siblings().Move(*this, index); }

std::unique_ptr<SceneNode> SceneNode::DetachFromOwner() {
    StructureChanged();
    // Siblings() reads parent_ and scene_, so the node leaves its list before they are cleared.
    std::unique_ptr<SceneNode> self = Siblings().Remove(*this);
    parent_ = nullptr;
    scene_ = nullptr;
    return self;
}

void SceneNode::AdoptChild(std::unique_ptr<SceneNode> child) {
    StructureChanged();
    // A node that a hook adds below a dying one is marked too, with its descendants, so SetParent
    // refuses to move it out again.
    if (destroying_) child->VisitSubtree([](SceneNode& node) { node.destroying_ = true; });
    child->parent_ = this;
    child->scene_ = nullptr;
    children_.PushBack(std::move(child));
}

void SceneNode::SetParent(SceneNode* parent, bool keepWorldPlacement) {
    if (parent == parent_) return;
    if (destroying_ || (parent && parent->destroying_)) {
        Log::Error("Cannot move node " + name_ +
                   (destroying_ ? ": it is being destroyed" : " into a node that is being destroyed"));
        return;
    }
    // Starts at the target itself, so a node given as its own parent is caught too.
    for (SceneNode* ancestor = parent; ancestor; ancestor = ancestor->parent_) {
        if (ancestor == this) {
            Log::Error("Cannot move node " + name_ + " below itself");
            return;
        }
    }
    // Read while the node is still attached, since DetachFromOwner clears parent_ and scene_.
    Affine2 world = WorldMatrix();
    Scene* scene = OwnerScene();
    bool wasActive = activeInHierarchy_;
    std::unique_ptr<SceneNode> self = DetachFromOwner();
    if (parent) {
        parent->AdoptChild(std::move(self));
    } else {
        scene_ = scene;
        scene->roots_.PushBack(std::move(self));
    }
    if (keepWorldPlacement) {
        // With no rotation, a node at world x 15 going under a parent at world x 10 with scale 2
        // gets local x (15 - 10) / 2 = 2.5.
        Affine2 local = parent ? parent->WorldMatrix().Inverse() * world : world;
        local.Decompose(localPosition_, localRotation_, localScale_);
    }
    UpdateActiveInHierarchy();
    if (activeInHierarchy_ != wasActive) Lifecycle::RefreshSubtree(*this, activeInHierarchy_);
}

// Does not go back after a match: if two children are named "progress" and only the second has
// "bar", "progress/bar" gives nullptr. Empty steps are skipped, so "progress//bar" works like
// "progress/bar", and a path of nothing but slashes gives nullptr, not this node.
SceneNode* SceneNode::Find(std::string_view path) const {
    const SceneNode* node = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (step.empty()) continue;
        const SceneNode* next = nullptr;
        for (const auto& child : node->children_) {
            if (child->name_ == step) {
                next = child.get();
                break;
            }
        }
        if (!next) return nullptr;
        node = next;
    }
    return node == this ? nullptr : const_cast<SceneNode*>(node);
}

void SceneNode::KeepAcrossSceneLoads() {
    SceneNode* root = Root();
    Scene& kept = SceneManager::KeptScene();
    if (root->scene_ == &kept) return;
    std::unique_ptr<SceneNode> owned = root->DetachFromOwner();
    root->scene_ = &kept;
    kept.roots_.PushBack(std::move(owned));
}

Affine2 SceneNode::WorldMatrix() const {
    Affine2 matrix = LocalMatrix();
    for (const SceneNode* node = parent_; node; node = node->parent_) matrix = node->LocalMatrix() * matrix;
    return matrix;
}

void SceneNode::SetWorldPosition(Vec3 position) {
    localPosition_ = parent_ ? parent_->WorldMatrix().Inverse().Apply(position) : position;
}

void SceneNode::Attach(std::unique_ptr<Component> component) {
    StructureChanged();
    component->node_ = this;
    components_.push_back(std::move(component));
}

std::unique_ptr<Component> SceneNode::DetachComponent(Component* component) {
    auto it = std::find_if(components_.begin(), components_.end(),
                           [component](const auto& owned) { return owned.get() == component; });
    if (it == components_.end()) return nullptr;
    StructureChanged();
    std::unique_ptr<Component> owned = std::move(*it);
    components_.erase(it);
    owned->node_ = nullptr;
    return owned;
}

void SceneNode::DestroyNow() {
    // A node marked by a dying ancestor can still be destroyed on its own, as only destroyStarted_
    // is tested; a hook that destroys this same node again returns here.
    if (destroyStarted_) return;
    destroyStarted_ = true;
    Handle<SceneNode> self(this);
    // The whole subtree is marked first, so that no hook can move a part of it to safety
    // after that part's behaviours were told they are going.
    VisitSubtree([](SceneNode& node) { node.destroying_ = true; });
    // Hooks may add nodes under the dying subtree; those get their hooks in another round.
    // Hooks that keep adding behaviours would never let the node go: after the last round, what
    // is left is freed without its hooks, loudly.
    constexpr int kRounds = 100;
    // A hook may destroy an ancestor and free this node with it, so self is tested before *this is
    // touched, here and after the loop.
    for (int round = 0; round < kRounds && self && !Lifecycle::SubtreeTornDown(*this); ++round)
        Lifecycle::TearDownSubtree(*this);
    if (!self) return;
    if (size_t left = Lifecycle::CountNotTornDown(*this); left > 0) {
        Log::Error("Destroying node " + PathOf(*this) + " gave up after " + std::to_string(kRounds) +
                   " rounds: its destroyed hooks kept adding behaviours below it, and " + std::to_string(left) +
                   " of them " + (left == 1 ? "is freed without its hooks" : "are freed without their hooks"));
    }
    // Whoever owns the node now lets go of it, freeing the subtree.
    std::unique_ptr<SceneNode> owned = DetachFromOwner();
    if (TaskScheduler::InStep()) {
        // The step may be one of the subtree's own tasks, which goes on after this returns.
        VisitSubtree([](SceneNode& node) {
            node.Invalidate();
            for (const auto& component : node.components_) component->Invalidate();
        });
        TaskScheduler::FreeAfterStep(std::move(owned));
    }
}

std::unique_ptr<SceneNode> SceneNode::CloneTree(SceneNode* parent) const {
    std::unique_ptr<SceneNode> copy(new SceneNode(name_));
    copy->tag_ = tag_;
    copy->activeSelf_ = activeSelf_;
    // Set before the copy is in the parent's list, so its active state can be worked out and its
    // behaviours attached; Place puts the top copy into a list later.
    copy->parent_ = parent;
    copy->activeInHierarchy_ = activeSelf_ && (!parent || parent->activeInHierarchy_);
    copy->localPosition_ = localPosition_;
    copy->localRotation_ = localRotation_;
    copy->localScale_ = localScale_;
    for (const auto& component : components_) {
        const ComponentType& type = component->Type();
        if (!type.copy) {
            Log::Warning("Component " + std::string(type.name) + " of " + name_ + " cannot be copied into a clone");
            continue;
        }
        std::unique_ptr<Component> componentCopy = type.copy(*component);
        Component* raw = componentCopy.get();
        copy->Attach(std::move(componentCopy));
        // Instantiate holds a BuildScope open around this, so the hooks wait until the whole clone
        // is placed.
        if (auto* behaviour = dynamic_cast<NodeBehaviour*>(raw)) Lifecycle::Attached(*behaviour);
    }
    // The recursive call has set parent_ already, so the child goes straight into the list without
    // AdoptChild.
    for (const auto& child : children_) copy->children_.PushBack(child->CloneTree(copy.get()));
    return copy;
}

SceneNode* Instantiate(const SceneNode& original, SceneNode* parent) {
    // A Handle, because the hooks that run when the scope closes may destroy the clone; get() then
    // gives nullptr.
    Handle<SceneNode> placed;
    {
        Lifecycle::BuildScope build;  // the clone's hooks run when this closes
        std::unique_ptr<SceneNode> clone = original.CloneTree(parent);
        // Only the top node is renamed: cloning "Key" gives "Key(Clone)", while its children keep
        // their names.
        clone->name_ += "(Clone)";
        placed = SceneNode::Place(std::move(clone), parent);
    }
    return placed.get();
}

}  // namespace quorin
