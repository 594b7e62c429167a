/*
 * Starts coroutine tasks on a behaviour and checks when they are stepped, resumed, stopped and
 * cleaned up. The coroutines write to a shared list; a test starts them through StartTask, moves
 * time on with RunFrames, and compares the list, the task handles and the scheduler's counts. A
 * task runs inside StartTask up to its first wait and goes on only as frames run, so the
 * expectations depend on exactly how many frames came before them. The final tests cover owners
 * destroyed in mid-step and the memory that steady task traffic uses.
 */
#include <stdexcept>

#include "platform/runtime/FrameClock.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "support/AllocationCounter.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::WorldTest;

// A behaviour whose tasks write what they do into a shared list.
class Tasker : public NodeBehaviour {
public:
    std::vector<std::string> steps;

    // Takes one frame per count: the first entry is written inside StartTask, and "done" comes in
    // the frame after the last counted one. With 0 frames it would write "done" at once and never
    // wait.
    FrameTask CountFrames(int frames) {
        for (int i = 0; i < frames; ++i) {
            steps.push_back("frame " + std::to_string(FrameClock::FrameCount()));
            co_await NextFrame();
        }
        steps.push_back("done");
    }

    // The mark is taken by value so that it is kept in the coroutine's frame. A reference would
    // dangle after the first wait, because the caller's temporary string dies with the StartTask
    // statement.
    FrameTask WaitThenMark(float seconds, std::string mark) {
        co_await WaitSeconds(seconds);
        steps.push_back(mark + " at frame " + std::to_string(FrameClock::FrameCount()));
    }

    // Has no end of its own, so a handle to it turns false only through a stop, a deactivation or
    // a destroy.
    FrameTask Forever() {
        while (true) co_await NextFrame();
    }

    FrameTask HideOwnNodeThenGoOn() {
        steps.push_back("hiding");
        // Deactivating the node ends this task while it is still on the stack. The coroutine must
        // not be torn down until the step reaches its next wait, or the following line would run
        // in a freed frame.
        Node()->SetActive(false);
        steps.push_back("still running this step");
        co_await NextFrame();
        steps.push_back("never");
    }

    FrameTask Fail() {
        // The wait moves the throw out of StartTask and into a frame, so the exception surfaces
        // where frames are run rather than at the caller that started the task.
        co_await NextFrame();
        throw std::runtime_error("key template missing");
    }

    FrameTask StartAnother() {
        StartTask(CountFrames(1));
        steps.push_back("outer after inner started");
        co_return;
    }
};

class FrameTaskTest : public WorldTest {
protected:
    Tasker& MakeTasker() { return *SceneNode::Create("Tasker")->AddComponent<Tasker>(); }
};

TEST_F(FrameTaskTest, FirstStepRunsAtOnceAndEachWaitTakesOneFrame) {
    Tasker& tasker = MakeTasker();
    RunFrames(1);
    // Started at frame 1, the task writes "frame 1" at once. The next frame writes "frame 2" and
    // the one after it "done", so two counts need two further frames.
    TaskHandle task = tasker.StartTask(tasker.CountFrames(2));
    EXPECT_EQ(tasker.steps, std::vector<std::string>{"frame 1"});
    EXPECT_TRUE(task.IsRunning());
    RunFrames(1);
    RunFrames(1);
    EXPECT_EQ(tasker.steps, (std::vector<std::string>{"frame 1", "frame 2", "done"}));
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(tasker.RunningTaskCount(), 0u);
}

TEST_F(FrameTaskTest, WaitsFollowScaledTime) {
    struct Case {
        float timeScale;
        float seconds;
        int framesToRun;
        const char* expected;  // nullptr: still waiting
    };
    // A frame lasts 1/60 s before scaling: 90 frames make 1.5 s at scale 1, and 45 make it at
    // scale 2. The 89-frame row pins the boundary from below, so a wait that ends one frame early
    // fails.
    const Case cases[] = {
        {1.0f, 1.5f, 89, nullptr},
        {1.0f, 1.5f, 90, "mark at frame 90"},
        {2.0f, 1.5f, 45, "mark at frame 45"},
        {0.5f, 0.5f, 60, "mark at frame 60"},
        {1.0f, 0.0f, 1, "mark at frame 1"},  // even a zero wait lasts until the next frame
        {0.0f, 0.1f, 600, nullptr},          // frozen
    };
    for (const Case& c : cases) {
        // Resetting puts the frame count back to 0, which the frame numbers in the table count
        // from, and drops the previous row's time scale and tasks.
        Runtime::Reset();
        Tasker& tasker = MakeTasker();
        FrameClock::SetTimeScale(c.timeScale);
        tasker.StartTask(tasker.WaitThenMark(c.seconds, "mark"));
        EXPECT_TRUE(tasker.steps.empty());
        RunFrames(c.framesToRun);
        if (c.expected) {
            EXPECT_EQ(tasker.steps, std::vector<std::string>{c.expected}) << "scale " << c.timeScale;
        } else {
            EXPECT_TRUE(tasker.steps.empty()) << "scale " << c.timeScale;
        }
    }
}

TEST_F(FrameTaskTest, AFrozenWaitResumesWhenTimeFlowsAgain) {
    Tasker& tasker = MakeTasker();
    tasker.StartTask(tasker.WaitThenMark(0.5f, "mark"));
    // 15 frames are 0.25 s, half the wait. The 100 frozen frames add nothing to it but still count
    // as frames, so the mark comes at 15 + 100 + 15 = 130.
    RunFrames(15);
    FrameClock::SetTimeScale(0);
    RunFrames(100);
    EXPECT_TRUE(tasker.steps.empty());
    FrameClock::SetTimeScale(1);
    RunFrames(15);
    EXPECT_EQ(tasker.steps, std::vector<std::string>{"mark at frame 130"});
}

TEST_F(FrameTaskTest, TasksEndWhenTheirNodeIsDeactivatedOrDestroyed) {
    Tasker& tasker = MakeTasker();
    TaskHandle first = tasker.StartTask(tasker.Forever());
    TaskHandle second = tasker.StartTask(tasker.Forever());
    EXPECT_EQ(TaskScheduler::RunningCount(), 2u);
    tasker.Node()->SetActive(false);
    EXPECT_FALSE(first.IsRunning());
    EXPECT_FALSE(second.IsRunning());
    tasker.Node()->SetActive(true);
    EXPECT_FALSE(first.IsRunning()) << "reactivation does not bring tasks back";

    Tasker& other = MakeTasker();
    TaskHandle third = other.StartTask(other.Forever());
    DestroyImmediate(other.Node());
    EXPECT_FALSE(third.IsRunning());
    EXPECT_EQ(TaskScheduler::RunningCount(), 0u);
}

TEST_F(FrameTaskTest, DeactivatingAParentEndsTheTasksBelowIt) {
    // Only the parent is switched off here; the child's own flag is left alone. Tasks therefore
    // have to follow whether a node is active in the hierarchy, not just its own setting.
    SceneNode* parent = SceneNode::Create("Parent");
    Tasker& child = *SceneNode::Create("Child", parent)->AddComponent<Tasker>();
    TaskHandle task = child.StartTask(child.Forever());
    parent->SetActive(false);
    EXPECT_FALSE(task.IsRunning());
}

TEST_F(FrameTaskTest, DisablingOnlyTheBehaviourKeepsItsTasks) {
    Tasker& tasker = MakeTasker();
    // Three counts need three frames to reach "done", so the run below finishes the task only if
    // no frame is lost while the behaviour is disabled.
    TaskHandle task = tasker.StartTask(tasker.CountFrames(3));
    tasker.SetEnabled(false);
    RunFrames(3);
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(tasker.steps.back(), "done");
}

TEST_F(FrameTaskTest, StopOneStopAllAndKeptHandles) {
    Tasker& tasker = MakeTasker();
    Tasker& other = MakeTasker();
    TaskHandle first = tasker.StartTask(tasker.Forever());
    TaskHandle second = tasker.StartTask(tasker.Forever());
    TaskHandle foreign = other.StartTask(other.Forever());

    // A handle does not carry the right to stop: the behaviour it is passed to must own the task.
    tasker.StopTask(foreign);  // not its task: nothing happens
    EXPECT_TRUE(foreign.IsRunning());
    tasker.StopTask(first);
    EXPECT_FALSE(first.IsRunning());
    EXPECT_TRUE(second.IsRunning());
    tasker.StopTask(first);  // already ended: nothing happens
    tasker.StopAllTasks();
    EXPECT_FALSE(second.IsRunning());
    EXPECT_TRUE(foreign.IsRunning());
    EXPECT_EQ(tasker.RunningTaskCount(), 0u);
    EXPECT_EQ(TaskScheduler::RunningCount(), 1u);
}

TEST_F(FrameTaskTest, ATaskThatHidesItsOwnNodeFinishesItsStepAndEnds) {
    Tasker& tasker = MakeTasker();
    // The node goes inactive within the first step, so the handle that StartTask returns is
    // already ended. The two frames that follow show that nothing resumes it.
    TaskHandle task = tasker.StartTask(tasker.HideOwnNodeThenGoOn());
    EXPECT_FALSE(task.IsRunning());
    RunFrames(2);
    EXPECT_EQ(tasker.steps, (std::vector<std::string>{"hiding", "still running this step"}));
    EXPECT_EQ(TaskScheduler::RunningCount(), 0u);
}

TEST_F(FrameTaskTest, ATaskStartedInsideATaskRunsItsFirstStepAtOnce) {
    Tasker& tasker = MakeTasker();
    // The inner task writes its entry before StartTask returns to the outer one, hence the order.
    // The outer task has ended by then, yet the inner one lives on, since it belongs to the
    // behaviour and not to the task that started it.
    tasker.StartTask(tasker.StartAnother());
    EXPECT_EQ(tasker.steps, (std::vector<std::string>{"frame 0", "outer after inner started"}));
    RunFrames(1);
    EXPECT_EQ(tasker.steps.back(), "done");
}

TEST_F(FrameTaskTest, AFailingTaskIsLoggedAndEnds) {
    LogCapture log;
    Tasker& tasker = MakeTasker();
    TaskHandle task = tasker.StartTask(tasker.Fail());
    RunFrames(1);
    EXPECT_FALSE(task.IsRunning());
    // The message names the behaviour's type first and then its node, which happen to share a name
    // here.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "A frame task of Tasker on Tasker failed: key template missing"));
}

TEST_F(FrameTaskTest, StartingOnAnInactiveNodeWarnsAndRunsNothing) {
    LogCapture log;
    Tasker& tasker = MakeTasker();
    tasker.Node()->SetActive(false);
    TaskHandle task = tasker.StartTask(tasker.CountFrames(1));
    EXPECT_FALSE(task.IsRunning());
    EXPECT_TRUE(tasker.steps.empty());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "A task cannot start on the inactive node Tasker"));
}

// A condition that owns something would be released twice by g++ 12's co_await temporaries;
// WaitUntil refuses it at compile time and takes conditions that only refer.
template <class Condition>
concept Awaitable = requires(Condition condition) {
    WaitUntil{condition};
};
static_assert(Awaitable<decltype([] { return true; })>);
static_assert(Awaitable<bool (*)()>);
static_assert(!Awaitable<decltype([owned = std::make_shared<int>(1)] { return *owned > 0; })>);

TEST_F(FrameTaskTest, WaitUntilChecksOncePerFrame) {
    Tasker& tasker = MakeTasker();
    int checks = 0;
    bool ready = false;
    // A lambda coroutine reaches its captures through the closure object, not through its own
    // frame. The closure must therefore be a named local that outlives the task; a temporary would
    // be gone at the first resume.
    auto waiter = [&]() -> FrameTask {
        co_await WaitUntil{[&] {
            ++checks;
            return ready;
        }};
        tasker.steps.push_back("ready");
    };
    tasker.StartTask(waiter());
    RunFrames(3);
    // Three frames give three checks, so starting the task makes none.
    EXPECT_EQ(checks, 3);
    ready = true;
    RunFrames(1);
    EXPECT_EQ(tasker.steps, std::vector<std::string>{"ready"});
}

TEST_F(FrameTaskTest, AConditionThatEndsItsOwnTaskIsSafe) {
    Tasker& tasker = MakeTasker();
    auto waiter = [&]() -> FrameTask {
        std::string label = "a local the condition outlives";
        co_await WaitUntil{[&] {
            DestroyImmediate(tasker.Node());
            // Reads a local of the coroutine after the node, and with it the task, has been
            // destroyed. The frame must stay alive until the condition returns. The result is
            // true, yet the task must not resume.
            return !label.empty();
        }};
        ADD_FAILURE() << "the task went with its node";
    };
    TaskHandle task = tasker.StartTask(waiter());
    RunFrames(2);
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(TaskScheduler::RunningCount(), 0u);
}

// Destroys its own node (or itself) in the middle of a step, then finishes the step using its
// own fields, as a key's fade task does when it ends by removing the key.
class SelfRemover : public NodeBehaviour {
public:
    testing::Journal* journal = nullptr;
    int* framesFreed = nullptr;
    // Lives as a local in the coroutine's frame, so its destructor runs when that frame is
    // destroyed. A leaked frame leaves the count at 0 and a double destroy makes it 2.
    struct CountsItsEnd {
        int* ends;
        ~CountsItsEnd() { ++*ends; }
    };
    FrameTask RemoveThenGoOn(bool waitFirst, bool wholeNode) {
        CountsItsEnd local{framesFreed};
        if (waitFirst) co_await NextFrame();
        Handle<SelfRemover> self(this);
        if (wholeNode) {
            DestroyImmediate(Node());
        } else {
            DestroyImmediate(this);
        }
        // Both the handle check and the journal field are used after the destroy: the handle must
        // already read as empty while the object's memory is still there for the rest of the step.
        journal->push_back(self ? "still reachable" : "gone");
        co_await NextFrame();
        journal->push_back("never");
    }
};

TEST_F(FrameTaskTest, AStepThatDestroysItsOwnerFinishesSafelyAndEndsTheTaskOnce) {
    struct Case {
        const char* name;
        bool waitFirst;
        bool wholeNode;
    };
    // Without a first wait the destroy happens inside StartTask; with one it happens while the
    // scheduler is stepping tasks. Each path is tried with the whole node and with the behaviour
    // alone.
    const Case cases[] = {
        {"first step, node", false, true},
        {"first step, behaviour", false, false},
        {"later step, node", true, true},
        {"later step, behaviour", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime::Reset();
        journal.clear();
        int framesFreed = 0;
        SceneNode* node = SceneNode::Create("Key");
        auto* remover = node->AddComponent<SelfRemover>();
        remover->journal = &journal;
        remover->framesFreed = &framesFreed;
        Handle<SceneNode> nodeHandle(node);
        TaskHandle task = remover->StartTask(remover->RemoveThenGoOn(c.waitFirst, c.wholeNode));
        RunFrames(3);
        EXPECT_EQ(journal, testing::Journal{"gone"});
        EXPECT_EQ(framesFreed, 1) << "the task's frame is freed exactly once";
        EXPECT_FALSE(task.IsRunning());
        EXPECT_EQ(TaskScheduler::RunningCount(), 0u);
        EXPECT_EQ(bool(nodeHandle), !c.wholeNode);
    }
}

TEST_F(FrameTaskTest, SteadyTaskTrafficDoesNotAllocate) {
    if (!FrameTask::RecyclesFrames()) GTEST_SKIP() << "sanitizer builds give every task frame to the heap";
    Tasker& tasker = MakeTasker();
    auto churn = [&] {
        // The empty mark keeps each entry short: " at frame 13" has 12 characters and fits the 15
        // that libstdc++ stores inside the string, while "mark" would make it 16 and allocate. The
        // wait of 0.05 s is about 3 frames, so all 20 tasks end within the 10 that follow.
        for (int i = 0; i < 20; ++i) tasker.StartTask(tasker.WaitThenMark(0.05f, ""));
        RunFrames(10);
        tasker.steps.clear();
    };
    // Room for more than the 20 entries of a round; clear() keeps the capacity, so the list does
    // not grow while allocations are counted.
    tasker.steps.reserve(64);
    churn();  // warms the frame pool and the scheduler's tables
    testing::AllocationCounter counter;
    churn();
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
}  // namespace quorin
