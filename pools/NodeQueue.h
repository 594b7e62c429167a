#pragma once

#include <cstddef>
#include <vector>

#include "platform/runtime/Object.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

// The idle nodes of one pool key, oldest first. A ring over storage that only grows, so taking
// a node out and putting one back, as play does all the time, never allocates. A waiting node
// is marked as this queue's, so asking whether one waits costs the same however many do.
class NodeQueue {
public:
    size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // Room for this many nodes before the next enqueue has to grow the storage.
    size_t Capacity() const { return slots_.size(); }

    void Enqueue(Handle<SceneNode> node);
    // Takes out the oldest node; an absent handle when the queue is empty. The handle reads as
    // absent too when the node was destroyed while it waited.
    Handle<SceneNode> Dequeue();
    // The node at `position` from the front (0 is the oldest), without taking it out.
    Handle<SceneNode> At(size_t position) const { return slots_[(head_ + position) % slots_.size()]; }
    bool Contains(const SceneNode& node) const { return node.idleIn == this; }

private:
    std::vector<Handle<SceneNode>> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace quorin
