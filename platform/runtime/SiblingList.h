#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quorin {

class SceneNode;

// The children of a node, or the roots of a scene, in order, owned. Each node knows its own
// slot, so finding its place costs nothing; taking out the first or the last is constant
// time, and one in the middle moves the shorter side by one. (A scene file can hold a great
// many siblings, and the world takes them down one by one.) Reading by index stays a plain
// array read, so the per-frame walks are unchanged, and the storage is reused, so steady play
// that moves nodes in and out allocates nothing.
class SiblingList {
public:
    SiblingList();
    ~SiblingList();
    SiblingList(const SiblingList&) = delete;
    SiblingList& operator=(const SiblingList&) = delete;

    size_t size() const { return nodes_.size() - first_; }
    bool empty() const { return nodes_.size() == first_; }
    SceneNode* operator[](size_t index) const { return nodes_[first_ + index].get(); }
    auto begin() const { return nodes_.begin() + static_cast<std::ptrdiff_t>(first_); }
    auto end() const { return nodes_.end(); }

    // The position of a node of this list.
    size_t IndexOf(const SceneNode& node) const;
    void PushBack(std::unique_ptr<SceneNode> node);
    // Takes a node of this list out; the caller owns it then.
    std::unique_ptr<SceneNode> Remove(SceneNode& node);
    std::unique_ptr<SceneNode> PopBack();
    // Moves a node of this list to `index` (the end when past it).
    void Move(SceneNode& node, size_t index);
    // Frees every node, first to last.
    void Clear();

private:
    // Closes the gap before the first node.
    void Compact();

    std::vector<std::unique_ptr<SceneNode>> nodes_;  // empty slots before first_
    size_t first_ = 0;
};

}  // namespace quorin
