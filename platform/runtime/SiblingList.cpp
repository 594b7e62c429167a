#include "platform/runtime/SiblingList.h"

#include <algorithm>

#include "platform/runtime/SceneNode.h"

namespace quorin {

SiblingList::SiblingList() = default;
SiblingList::~SiblingList() = default;

size_t SiblingList::IndexOf(const SceneNode& node) const { return node.siblingSlot_ - first_; }

void SiblingList::PushBack(std::unique_ptr<SceneNode> node) {
    // The storage grows only when the nodes themselves outgrow it, as a plain array's would.
    if (nodes_.size() == nodes_.capacity()) Compact();
    node->siblingSlot_ = nodes_.size();
    nodes_.push_back(std::move(node));
}

std::unique_ptr<SceneNode> SiblingList::Remove(SceneNode& node) {
    const size_t slot = node.siblingSlot_;
    std::unique_ptr<SceneNode> owned = std::move(nodes_[slot]);
    if (slot - first_ < nodes_.size() - 1 - slot) {
        // Nearer the front: the ones before it move up one, and the list starts one later.
        for (size_t i = slot; i > first_; --i) {
            nodes_[i] = std::move(nodes_[i - 1]);
            nodes_[i]->siblingSlot_ = i;
        }
        ++first_;
    } else {
        for (size_t i = slot; i + 1 < nodes_.size(); ++i) {
            nodes_[i] = std::move(nodes_[i + 1]);
            nodes_[i]->siblingSlot_ = i;
        }
        nodes_.pop_back();
    }
    // The gap is closed once it outgrows the nodes, so each removal pays for its share.
    if (first_ == nodes_.size()) {
        nodes_.clear();
        first_ = 0;
    } else if (first_ > size()) {
        Compact();
    }
    return owned;
}

std::unique_ptr<SceneNode> SiblingList::PopBack() { return Remove(*nodes_.back()); }

void SiblingList::Move(SceneNode& node, size_t index) {
    std::unique_ptr<SceneNode> owned = Remove(node);
    Compact();
    index = std::min(index, nodes_.size());
    nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(index), std::move(owned));
    for (size_t i = index; i < nodes_.size(); ++i) nodes_[i]->siblingSlot_ = i;
}

void SiblingList::Clear() {
    nodes_.clear();
    first_ = 0;
}

void SiblingList::Compact() {
    if (first_ == 0) return;
    std::move(nodes_.begin() + static_cast<std::ptrdiff_t>(first_), nodes_.end(), nodes_.begin());
    nodes_.resize(nodes_.size() - first_);
    first_ = 0;
    for (size_t i = 0; i < nodes_.size(); ++i) nodes_[i]->siblingSlot_ = i;
}

}  // namespace quorin
