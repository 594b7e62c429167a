#include "platform/runtime/Object.h"
#include "platform/runtime/SceneNode.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::HookRecorder;
using testing::WorldTest;

class ObjectTest : public WorldTest {};

TEST_F(ObjectTest, DestroyLeavesTheObjectUsableUntilTheEndOfTheFrame) {
    SceneNode* node = SceneNode::Create("Key");
    Handle<SceneNode> handle(node);
    Destroy(node);
    EXPECT_TRUE(handle) << "destroy waits for the end of the frame";
    EXPECT_TRUE(handle->IsDestroyQueued());
    Destroy(node);  // a second request is harmless
    RunFrames(1);
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.get(), nullptr);
}

TEST_F(ObjectTest, DestroyImmediateTakesTheWholeSubtreeAtOnce) {
    SceneNode* root = SceneNode::Create("Panel");
    SceneNode* child = SceneNode::Create("Button", root);
    SceneNode* grandchild = SceneNode::Create("Label", child);
    Handle<SceneNode> childHandle(child);
    Handle<SceneNode> grandchildHandle(grandchild);
    Handle<HookRecorder> behaviour(grandchild->AddComponent<HookRecorder>());

    DestroyImmediate(child);

    EXPECT_FALSE(childHandle);
    EXPECT_FALSE(grandchildHandle);
    EXPECT_FALSE(behaviour);
    EXPECT_EQ(root->ChildCount(), 0u);
}

TEST_F(ObjectTest, AReusedSlotDoesNotBringOldHandlesBack) {
    Handle<SceneNode> old(SceneNode::Create("First"));
    ObjectId oldId = old.Id();
    DestroyImmediate(old.get());
    // Objects made afterwards may take the freed slot; the old handle must stay absent.
    std::vector<Handle<SceneNode>> later;
    for (int i = 0; i < 8; ++i) later.emplace_back(SceneNode::Create("Later"));
    bool slotReused = false;
    for (const auto& handle : later) slotReused = slotReused || handle.Id().slot == oldId.slot;
    EXPECT_TRUE(slotReused) << "the table is expected to recycle slots";
    EXPECT_FALSE(old);
}

TEST_F(ObjectTest, DestroyingAComponentLeavesItsNode) {
    SceneNode* node = SceneNode::Create("Key");
    Handle<HookRecorder> first(node->AddComponent<HookRecorder>());
    Handle<HookRecorder> second(node->AddComponent<HookRecorder>());
    Destroy(first.get());
    RunFrames(1);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    ASSERT_EQ(node->ComponentCount(), 1u);
    EXPECT_EQ(node->GetComponent<HookRecorder>(), second.get());
}

TEST_F(ObjectTest, QueuedDestroyOfAnObjectAlreadyGoneIsIgnored) {
    SceneNode* parent = SceneNode::Create("Parent");
    SceneNode* child = SceneNode::Create("Child", parent);
    Destroy(child);
    DestroyImmediate(parent);  // takes the child with it before the frame ends
    EXPECT_NO_FATAL_FAILURE(RunFrames(1));
    EXPECT_EQ(Runtime::QueuedDestroyCount(), 0u);
}

TEST_F(ObjectTest, ResetTakesDownEveryObject) {
    uint32_t before = ObjectTable::LiveCount();
    SceneNode* node = SceneNode::Create("Manager");
    node->AddComponent<HookRecorder>();
    node->KeepAcrossSceneLoads();
    SceneNode::Create("Other");
    EXPECT_EQ(ObjectTable::LiveCount(), before + 3);
    Runtime::Reset();
    EXPECT_EQ(ObjectTable::LiveCount(), before);
}

}  // namespace
}  // namespace quorin
