/*
 * Drives whole frames of the runtime and records what happens in them, to pin down the order of
 * scene loads, stage hooks, posted calls, behaviour hooks and frame tasks. Hooks and posted calls
 * write into a shared journal or count themselves, RunFrames advances the world, and the record is
 * then compared. The later tests cover quitting, hooks that change the hook list while it runs,
 * and a posted call that throws.
 */
#include <stdexcept>

#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::WorldTest;

// Writes each moment of its frame into the journal.
class FrameWitness : public NodeBehaviour {
public:
    // Must be set before the first frame after the component is added, since the hooks write
    // through it without a null check.
    testing::Journal* journal = nullptr;
    // Waits before it writes, so its first entry comes one frame after the one that started it.
    FrameTask Watch() {
        while (true) {
            co_await NextFrame();
            journal->push_back("task");
        }
    }

protected:
    void OnStart() override {
        journal->push_back("start");
        StartTask(Watch());
    }
    void OnFrame() override { journal->push_back("frame"); }
    void OnDestroyed() override { journal->push_back("destroyed"); }
};

class RuntimeTest : public WorldTest {};

TEST_F(RuntimeTest, EveryFrameRunsItsStagesInOrder) {
    SceneManager::RegisterBuilder("Main", [&](Scene&) { journal.push_back("scene built"); });
    // Added in the order render, audio, input, the reverse of how they run, so the journal shows
    // the order of stages and not of registration.
    Runtime::AddStageHook(FrameStage::Render, [&] { journal.push_back("render"); });
    Runtime::AddStageHook(FrameStage::Audio, [&] { journal.push_back("audio"); });
    Runtime::AddStageHook(FrameStage::Input, [&] { journal.push_back("input"); });
    auto* witness = SceneNode::Create("Witness")->AddComponent<FrameWitness>();
    witness->journal = &journal;
    SceneNode::Create("Kept")->KeepAcrossSceneLoads();

    SceneManager::LoadScene("Main");
    Runtime::Post([&] { journal.push_back("posted call"); });
    // The witness is destroyed before its first frame begins, which is why neither "start" nor
    // "frame" appears.
    RunFrames(1);
    EXPECT_EQ(journal, (testing::Journal{"scene built", "destroyed", "input", "posted call", "audio", "render"}))
        << "the load replaces the scene before input; the witness went with the old scene";

    journal.clear();
    auto* second = SceneNode::Create("Second")->AddComponent<FrameWitness>();
    second->journal = &journal;
    Runtime::Post([&] { journal.push_back("posted call"); });
    RunFrames(1);
    Destroy(second->Node());
    RunFrames(1);
    // The first frame starts the witness and runs its frame hook, with the task still waiting. In
    // the second, "frame" and "task" still come although Destroy was called beforehand:
    // destruction is put off until after them, but happens before audio.
    EXPECT_EQ(journal, (testing::Journal{"input", "posted call", "start", "frame", "audio", "render", "input", "frame",
                                         "task", "destroyed", "audio", "render"}));
}

TEST_F(RuntimeTest, QuitEndsTheRunAfterTheCurrentFrame) {
    int frames = 0;
    // Quit is called in the input stage of frame 3; that frame is still counted, so RunFrames
    // gives 3 of the 10 asked for.
    Runtime::AddStageHook(FrameStage::Input, [&] {
        if (++frames == 3) Runtime::Quit();
    });
    EXPECT_EQ(RunFrames(10), 3);
    EXPECT_TRUE(Runtime::QuitRequested());
    Runtime::Reset();
    EXPECT_FALSE(Runtime::QuitRequested()) << "a fresh world runs again";
}

TEST_F(RuntimeTest, RemovedStageHooksStopRunning) {
    int calls = 0;
    int id = Runtime::AddStageHook(FrameStage::Audio, [&] { ++calls; });
    RunFrames(2);
    Runtime::RemoveStageHook(id);
    RunFrames(2);
    EXPECT_EQ(calls, 2);
}

TEST_F(RuntimeTest, StageHooksMayAddAndRemoveHooksWhileTheyRun) {
    // Declared ahead of the hook because the lambda captures it by reference and reads the id only
    // when it runs, after the assignment.
    int first = 0;
    int secondCalls = 0;
    int addedCalls = 0;
    first = Runtime::AddStageHook(FrameStage::Input, [&] {
        Runtime::RemoveStageHook(first);
        // Eight additions in one go would make a std::vector of hooks grow, and so move its
        // elements, in the middle of a walk over it.
        for (int i = 0; i < 8; ++i) Runtime::AddStageHook(FrameStage::Input, [&] { ++addedCalls; });
    });
    Runtime::AddStageHook(FrameStage::Input, [&] { ++secondCalls; });
    RunFrames(1);
    EXPECT_EQ(secondCalls, 1) << "a hook removing itself does not make the next one miss the frame";
    EXPECT_EQ(addedCalls, 0) << "hooks added during a stage start with the next frame";
    RunFrames(1);
    EXPECT_EQ(secondCalls, 2);
    EXPECT_EQ(addedCalls, 8);
}

TEST_F(RuntimeTest, AFailingPostedCallIsLoggedOnceAndTheOthersStillArrive) {
    LogCapture log;
    int failing = 0;
    int after = 0;
    // Counts before it throws, so a total of 1 after three frames shows that the failed call was
    // dropped and not tried again.
    Runtime::Post([&] {
        ++failing;
        throw std::runtime_error("ad provider gone");
    });
    Runtime::Post([&] { ++after; });
    RunFrames(3);
    EXPECT_EQ(failing, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{"A posted call failed: ad provider gone"});
}

}  // namespace
}  // namespace quorin
