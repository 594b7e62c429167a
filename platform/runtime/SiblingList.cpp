/*
 * Holds the nodes as one run inside a larger array and makes room or closes gaps by shifting the
 * shorter side. Each node stores its absolute slot, which IndexOf and Remove rely on, so whatever
 * moves a pointer must also rewrite siblingSlot_. Insert lets Recentre grow or re-centre the
 * storage before it shifts anything.
 */
#include "platform/runtime/SiblingList.h"

#include <algorithm>

#include "platform/runtime/SceneNode.h"

namespace quorin {

// Defined here because unique_ptr needs the complete SceneNode to free it, and the header only
// declares that class.
SiblingList::SiblingList() = default;
SiblingList::~SiblingList() = default;

size_t SiblingList::IndexOf(const SceneNode& node) const { return node.siblingSlot_ - first_; }

void SiblingList::PushBack(std::unique_ptr<SceneNode> node) { Insert(std::move(node), size()); }

std::unique_ptr<SceneNode> SiblingList::Remove(SceneNode& node) {
    const size_t slot = node.siblingSlot_;
    std::unique_ptr<SceneNode> owned = std::move(nodes_[slot]);
    // With the run at slots 2 to 6, slot 3 has one node before it and three after, so removing it
    // moves only one pointer.
    if (slot - first_ < end_ - 1 - slot) {
        // Nearer the front: the ones before it move up one, and the list starts one later.
        for (size_t i = slot; i > first_; --i) {
            nodes_[i] = std::move(nodes_[i - 1]);
            nodes_[i]->siblingSlot_ = i;
        }
        ++first_;
    } else {
        for (size_t i = slot; i + 1 < end_; ++i) {
            nodes_[i] = std::move(nodes_[i + 1]);
            nodes_[i]->siblingSlot_ = i;
        }
        --end_;
    }
    return owned;
}

std::unique_ptr<SceneNode> SiblingList::PopBack() { return Remove(*nodes_[end_ - 1]); }

// The index counts places after the node is taken out: in A B C D, moving A to 2 gives B C A D.
void SiblingList::Move(SceneNode& node, size_t index) {
    std::unique_ptr<SceneNode> owned = Remove(node);
    Insert(std::move(owned), std::min(index, size()));
}

void SiblingList::Insert(std::unique_ptr<SceneNode> node, size_t index) {
    const bool front = index < size() - index;
    // Grown as the nodes reach a new high, not later when an end runs out: once the list has
    // held its most, it never allocates again.
    if ((front ? first_ == 0 : end_ == nodes_.size()) || Crowded()) Recentre();
    // Computed after Recentre, which can change first_.
    size_t slot = first_ + index;
    if (front) {
        // The ones before it move down one, into the room before the first.
        --first_;
        --slot;
        for (size_t i = first_; i < slot; ++i) {
            nodes_[i] = std::move(nodes_[i + 1]);
            nodes_[i]->siblingSlot_ = i;
        }
    } else {
        for (size_t i = end_; i > slot; --i) {
            nodes_[i] = std::move(nodes_[i - 1]);
            nodes_[i]->siblingSlot_ = i;
        }
        ++end_;
    }
    node->siblingSlot_ = slot;
    nodes_[slot] = std::move(node);
}

void SiblingList::Clear() {
    for (size_t i = first_; i < end_; ++i) nodes_[i].reset();
    first_ = end_ = nodes_.size() / 2;
}

void SiblingList::Recentre() {
    const size_t count = size();
    if (Crowded()) {
        const size_t wanted = std::max<size_t>(8, 2 * (count + 1));
        // Four nodes in 8 slots are crowded (10 > 8), so the storage doubles to 16 and the run
        // starts at slot 6; a list without storage gets 8 slots.
        std::vector<std::unique_ptr<SceneNode>> grown(std::max(wanted, nodes_.size() * 2));
        const size_t start = (grown.size() - count) / 2;
        for (size_t i = 0; i < count; ++i) grown[start + i] = std::move(nodes_[first_ + i]);
        nodes_ = std::move(grown);
        first_ = start;
    } else {
        const size_t start = (nodes_.size() - count) / 2;
        // The old and new runs can overlap, so a slide to the left starts with the first node and
        // one to the right with the last; otherwise nodes not yet moved would be overwritten.
        if (start < first_) {
            std::move(nodes_.begin() + static_cast<std::ptrdiff_t>(first_),
                      nodes_.begin() + static_cast<std::ptrdiff_t>(end_),
                      nodes_.begin() + static_cast<std::ptrdiff_t>(start));
        } else {
            std::move_backward(nodes_.begin() + static_cast<std::ptrdiff_t>(first_),
                               nodes_.begin() + static_cast<std::ptrdiff_t>(end_),
                               nodes_.begin() + static_cast<std::ptrdiff_t>(start + count));
        }
        first_ = start;
    }
    end_ = first_ + count;
    for (size_t i = first_; i < end_; ++i) nodes_[i]->siblingSlot_ = i;
}

}  // namespace quorin
