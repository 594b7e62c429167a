#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quorin {

class SceneNode;

// The children of a node, or the roots of a scene, in order, owned. Each node knows its own
// slot, so finding its place costs nothing. The nodes sit in the middle of their storage with
// room on both sides, so putting one first or last, or taking out the first or the last, is
// constant time (amortised), and one in the middle moves the shorter side by one. (A scene
// file can hold a great many siblings, the world takes them down one by one, and every falling
// key is put first among its strip's children.) Reading by index stays a plain array read, so
// the per-frame walks are unchanged, and the storage is reused, so steady play that moves
// nodes in and out allocates nothing.
class SiblingList {
public:
    SiblingList();
    ~SiblingList();
    SiblingList(const SiblingList&) = delete;
    SiblingList& operator=(const SiblingList&) = delete;

    size_t size() const { return end_ - first_; }
    bool empty() const { return end_ == first_; }
    SceneNode* operator[](size_t index) const { return nodes_[first_ + index].get(); }
    auto begin() const { return nodes_.begin() + static_cast<std::ptrdiff_t>(first_); }
    auto end() const { return nodes_.begin() + static_cast<std::ptrdiff_t>(end_); }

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
    // True when the room left is under as many as the nodes (plus one at each end).
    bool Crowded() const { return 2 * (size() + 1) > nodes_.size(); }
    // Puts the nodes in the middle of their storage, growing it (to twice) when crowded, so
    // each refill pays for many cheap ends.
    void Recentre();
    void Insert(std::unique_ptr<SceneNode> node, size_t index);

    std::vector<std::unique_ptr<SceneNode>> nodes_;  // empty slots outside [first_, end_)
    size_t first_ = 0;
    size_t end_ = 0;
};

}  // namespace quorin
