/*
 * Checks how long runtime objects live and what a Handle reports once its object is gone. The
 * tests build nodes and components, destroy them with the queued Destroy or with DestroyImmediate,
 * and read the handles again, running frames where the queue has to be worked off. The later tests
 * use a dead handle on purpose: the use throws AbsentObjectError, and when that happens inside
 * game code the frame loop turns it into a log line. Reacher and ScoreLabel exist for those tests,
 * one making the use and the other being the object that is gone.
 */
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "support/LogPrinting.h"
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
    // One frame is enough to carry out the queued destroy, and the two requests for the same node
    // must not clash there.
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

    // The middle node is destroyed, so the test sees both directions: the nodes and the component
    // below it go too, while root stays and has to drop its child from its list.
    DestroyImmediate(child);

    EXPECT_FALSE(childHandle);
    EXPECT_FALSE(grandchildHandle);
    EXPECT_FALSE(behaviour);
    EXPECT_EQ(root->ChildCount(), 0u);
}

TEST_F(ObjectTest, AReusedSlotDoesNotBringOldHandlesBack) {
    Handle<SceneNode> old(SceneNode::Create("First"));
    // Copied while the object still lives, so the freed slot can be recognised among the ids
    // handed out later.
    ObjectId oldId = old.Id();
    DestroyImmediate(old.get());
    // Objects made afterwards may take the freed slot; the old handle must stay absent.
    std::vector<Handle<SceneNode>> later;
    for (int i = 0; i < 8; ++i) later.emplace_back(SceneNode::Create("Later"));
    bool slotReused = false;
    // A match on the slot number alone is wanted here. Since old must still be absent afterwards,
    // a handle cannot decide whether its object lives by the slot number alone.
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
    // The destroyed component was added first, so a stale entry left in the node's list would be
    // found before the second one.
    EXPECT_EQ(node->GetComponent<HookRecorder>(), second.get());
}

TEST_F(ObjectTest, QueuedDestroyOfAnObjectAlreadyGoneIsIgnored) {
    SceneNode* parent = SceneNode::Create("Parent");
    SceneNode* child = SceneNode::Create("Child", parent);
    Destroy(child);
    // The order matters: the child is queued first and then dies with its parent, which leaves a
    // queue entry whose object no longer exists when the frame ends.
    DestroyImmediate(parent);  // takes the child with it before the frame ends
    EXPECT_NO_FATAL_FAILURE(RunFrames(1));
    EXPECT_EQ(Runtime::QueuedDestroyCount(), 0u);
}

TEST_F(ObjectTest, ResetTakesDownEveryObject) {
    // Counting from a baseline keeps objects that were already alive out of the result.
    uint32_t before = ObjectTable::LiveCount();
    SceneNode* node = SceneNode::Create("Manager");
    node->AddComponent<HookRecorder>();
    node->KeepAcrossSceneLoads();
    SceneNode::Create("Other");
    // Two nodes and one component make three, because a component takes a place in the table just
    // as a node does.
    EXPECT_EQ(ObjectTable::LiveCount(), before + 3);
    // Reset also takes the node marked to outlive scene loads; that mark holds against a scene
    // change, not against a reset.
    Runtime::Reset();
    EXPECT_EQ(ObjectTable::LiveCount(), before);
}

// The class name is part of the messages expected below, so renaming the class means changing
// those strings as well.
class ScoreLabel : public NodeBehaviour {
public:
    int shown = 0;
};

TEST_F(ObjectTest, UsingAnAbsentObjectThroughAHandleThrowsAnErrorNamingItsClass) {
    Handle<ScoreLabel> gone(SceneNode::Create("Label")->AddComponent<ScoreLabel>());
    // The handle is still good while its node is looked up. Destroying the node takes the
    // component along, which leaves gone set but absent.
    DestroyImmediate(gone->Node());
    struct Case {
        const char* name;
        Handle<ScoreLabel> handle;
        std::string message;
    };
    const Case cases[] = {
        {"never set", Handle<ScoreLabel>(), "ScoreLabel used through a handle that was never set"},
        {"destroyed", gone, "ScoreLabel used through a handle after it was destroyed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ways through a handle, the arrow and the star, must make the same check. The
        // lambdas hold c by reference, which is fine because they are called within the same pass
        // of the loop.
        for (const std::function<void()>& use :
             std::vector<std::function<void()>>{[&] { ++c.handle->shown; }, [&] { ++(*c.handle).shown; }}) {
            try {
                use();
                // Reached when use() returns without throwing; otherwise the test would pass
                // without having compared a message.
                ADD_FAILURE() << "no error";
            } catch (const AbsentObjectError& error) {
                EXPECT_EQ(error.what(), c.message);
            }
        }
    }
}

// Reaches for something through `reach` from its frame hook or from a task.
class Reacher : public NodeBehaviour {
public:
    std::function<void()> reach;
    // Off by default, so in the task cases reach runs from the task and not from the frame hook as
    // well.
    bool reachEachFrame = false;
    // The wait comes before the call, so the error is thrown when the task is resumed in a frame
    // and not while the case is being installed.
    FrameTask ReachNextFrame() {
        co_await NextFrame();
        reach();
    }
    // Here the throw comes from the condition, which the runtime calls, and not from the body of
    // the coroutine. The condition never returns true, so the logged count of one also shows that
    // a condition that threw is not asked again.
    FrameTask WaitOnReach() {
        co_await WaitUntil{[this] {
            reach();
            return false;
        }};
    }

protected:
    void OnFrame() override {
        if (reachEachFrame) reach();
    }
};

// Every place where the frame loop runs game code survives a use of an object that is gone:
// the error names the place and the class, the frame goes on, and so do later frames.
TEST_F(ObjectTest, AnAbsentObjectUsedByGameCodeIsLoggedAndTheFrameGoesOn) {
    struct Case {
        const char* place;
        std::function<void(const std::function<void()>& reach)> install;
        size_t times;  // in two frames
        std::string logged;
    };
    const std::string error = "ScoreLabel used through a handle after it was destroyed";
    // The count tells hooks from one-off work: a behaviour hook and a stage hook run in both
    // frames and log twice, while a task, a posted call and a scene load fail once and are done.
    const Case cases[] = {
        {"behaviour hook",
         [](const std::function<void()>& reach) {
             auto* reacher = SceneNode::Create("Board")->AddComponent<Reacher>();
             reacher->reach = reach;
             reacher->reachEachFrame = true;
         },
         2, "Reacher on Board failed in OnFrame: " + error},
        {"frame task",
         [](const std::function<void()>& reach) {
             auto* reacher = SceneNode::Create("Board")->AddComponent<Reacher>();
             reacher->reach = reach;
             reacher->StartTask(reacher->ReachNextFrame());
         },
         1, "A frame task of Reacher on Board failed: " + error},
        {"wait condition of a frame task",
         [](const std::function<void()>& reach) {
             auto* reacher = SceneNode::Create("Board")->AddComponent<Reacher>();
             reacher->reach = reach;
             reacher->StartTask(reacher->WaitOnReach());
         },
         1, "A wait condition of a frame task of Reacher on Board failed: " + error},
        {"stage hook", [](const std::function<void()>& reach) { Runtime::AddStageHook(FrameStage::Input, reach); }, 2,
         "An input stage hook failed: " + error},
        {"posted call", [](const std::function<void()>& reach) { Runtime::Post(reach); }, 1,
         "A posted call failed: " + error},
        {"scene-loaded handler",
         [](const std::function<void()>& reach) {
             SceneManager::RegisterBuilder("Main", [](Scene&) {});
             // The handler keeps its own copy of reach, because the parameter refers to a
             // temporary that is gone once install returns.
             SceneManager::AddSceneLoadedHandler([reach](Scene&) { reach(); });
             SceneManager::LoadScene("Main");
         },
         1, "A scene-loaded handler of scene Main failed: " + error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // The log is compared exactly at the end of each pass, so nothing from the case before may
        // still be running.
        Runtime::Reset();
        Handle<ScoreLabel> label(SceneNode::Create("Label")->AddComponent<ScoreLabel>());
        DestroyImmediate(label->Node());
        auto* after = SceneNode::Create("After")->AddComponent<HookRecorder>();
        // One case loads a scene, and the recorder has to outlive that to count both frames.
        after->Node()->KeepAcrossSceneLoads();
        // Capture starts before install, so an error raised during the install itself would be
        // counted too.
        LogCapture log;
        c.install([label] { ++label->shown; });
        RunFrames(2);
        EXPECT_EQ(after->frames, 2) << "the frames went on";
        // Parentheses pick the constructor that repeats a value: with times 2 the log must hold
        // the same line twice and no other error.
        EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>(c.times, c.logged));
    }
}

}  // namespace
}  // namespace quorin
