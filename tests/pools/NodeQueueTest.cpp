#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/runtime/SceneNode.h"
#include "pools/NodeQueue.h"
#include "support/AllocationCounter.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::WorldTest;

class NodeQueueTest : public WorldTest {
protected:
    std::vector<SceneNode*> MakeNodes(int count) {
        std::vector<SceneNode*> nodes;
        for (int i = 0; i < count; ++i) nodes.push_back(SceneNode::Create("Key"));
        return nodes;
    }
};

// A script of enqueues (+n) and dequeues (-n) that wraps the ring and makes it grow while
// wrapped, checked step by step against a plain queue.
TEST_F(NodeQueueTest, KeepsFirstInFirstOutOrderThroughWrapsAndGrowth) {
    const std::vector<SceneNode*> nodes = MakeNodes(64);
    // The counts after the steps run 5, 2, 8, 6, 15, 3, 23, 22, 29, 0, 16, 11, so the script also
    // empties the queue once. It enqueues 63 nodes in all, one short of the 64 made, so no node
    // appears twice.
    const int script[] = {+5, -3, +6, -2, +9, -12, +20, -1, +7, -29, +16, -5};
    NodeQueue queue;
    std::deque<SceneNode*> model;
    size_t nextNode = 0;
    for (int step : script) {
        SCOPED_TRACE(step);
        for (int i = 0; i < step; ++i) {
            queue.Enqueue(nodes[nextNode % nodes.size()]);
            model.push_back(nodes[nextNode++ % nodes.size()]);
        }
        for (int i = 0; i < -step; ++i) {
            ASSERT_FALSE(model.empty());
            EXPECT_EQ(queue.Dequeue().get(), model.front());
            model.pop_front();
        }
        ASSERT_EQ(queue.Count(), model.size());
        for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(queue.At(i).get(), model[i]) << "position " << i;
    }
}

TEST_F(NodeQueueTest, DequeueOnEmptyGivesNothingAndDestroyedNodesReadAsAbsent) {
    NodeQueue queue;
    EXPECT_FALSE(queue.Dequeue());
    const std::vector<SceneNode*> nodes = MakeNodes(2);
    queue.Enqueue(nodes[0]);
    queue.Enqueue(nodes[1]);
    EXPECT_TRUE(queue.Contains(*nodes[1]));
    DestroyImmediate(nodes[0]);

    // The destroyed node still holds its slot: this call uses it up and gives an empty handle, and
    // the next one reaches nodes[1].
    EXPECT_FALSE(queue.Dequeue()) << "a node destroyed while queued";
    EXPECT_EQ(queue.Dequeue().get(), nodes[1]);
    EXPECT_TRUE(queue.Empty());
    EXPECT_FALSE(queue.Contains(*nodes[1]));
    EXPECT_FALSE(queue.Dequeue());
}

// The object table hands a destroyed node's slot to the next node made: the new node is not
// taken for the dead one, and the dead one's handle leaving the queue does not make the new
// one read as absent.
TEST_F(NodeQueueTest, ANewNodeInADestroyedWaitingNodesSlotIsToldApart) {
    NodeQueue queue;
    SceneNode* dead = SceneNode::Create("Key");
    const ObjectId deadId = dead->Id();
    queue.Enqueue(dead);
    DestroyImmediate(dead);
    SceneNode* reborn = SceneNode::Create("Key");
    ASSERT_EQ(reborn->Id().slot, deadId.slot) << "the table reuses the freed slot first";

    EXPECT_FALSE(queue.Contains(*reborn));
    queue.Enqueue(reborn);
    EXPECT_FALSE(queue.Dequeue()) << "the dead node";
    EXPECT_TRUE(queue.Contains(*reborn));
    EXPECT_EQ(queue.Dequeue().get(), reborn);
    EXPECT_FALSE(queue.Contains(*reborn));
}

TEST_F(NodeQueueTest, CyclingWithinItsCapacityAllocatesNothing) {
    const std::vector<SceneNode*> nodes = MakeNodes(12);
    NodeQueue queue;
    for (SceneNode* node : nodes) queue.Enqueue(node);
    const size_t capacity = queue.Capacity();

    testing::AllocationCounter counter;
    for (int i = 0; i < 1000; ++i) queue.Enqueue(queue.Dequeue());

    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_EQ(queue.Capacity(), capacity);
    // 1000 turns of 12 nodes are 83 full rounds, 996 turns, plus 4, so nodes[4] has come to the
    // front.
    EXPECT_EQ(queue.At(0).get(), nodes[1000 % nodes.size()]);
}

}  // namespace
}  // namespace quorin
