/*
 * Adds idle nodes at the tail of a ring and takes them from its head, setting and clearing the
 * idleIn mark that Contains reads.
 */
#include "pools/NodeQueue.h"

#include <algorithm>
#include <utility>

namespace quorin {

void NodeQueue::Enqueue(Handle<SceneNode> node) {
    if (count_ == slots_.size()) {
        // Full: unroll the ring into larger storage, oldest first.
        std::vector<Handle<SceneNode>> grown(std::max<size_t>(8, slots_.size() * 2));
        // At still reads the old storage and head here, so both change only after the copy.
        for (size_t i = 0; i < count_; ++i) grown[i] = At(i);
        slots_ = std::move(grown);
        head_ = 0;
    }
    slots_[(head_ + count_) % slots_.size()] = node;
    ++count_;
    if (node) node->idleIn = this;
}

Handle<SceneNode> NodeQueue::Dequeue() {
    if (count_ == 0) return {};
    Handle<SceneNode> oldest = slots_[head_];
    slots_[head_].Reset();
    head_ = (head_ + 1) % slots_.size();
    --count_;
    if (oldest) oldest->idleIn = nullptr;
    return oldest;
}

}  // namespace quorin
