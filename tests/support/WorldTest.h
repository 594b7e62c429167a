#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/HeadlessAudio.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"

namespace quorin::testing {

// A shared list of "who:hook" lines, written by HookRecorder in the order hooks arrive.
using Journal = std::vector<std::string>;

// Every test starts from a fresh world, as the program does, and leaves none behind: a reset
// also puts the data folders, random numbers and number text back. Sound plays in virtual
// time, as in a headless run, so one-shots end when their length has played.
class WorldTest : public ::testing::Test {
protected:
    // Outlives the world's teardown, so behaviours may still write to it while they go.
    Journal journal;

    void SetUp() override { Restart(); }
    void TearDown() override { Runtime::Reset(); }

    // What the launcher sets up in every fresh world before the first frame (a test's own
    // data folders); runs at SetUp and at every Restart.
    virtual void Boot() {}
    // As if the game started again: a fresh world, booted.
    void Restart() {
        Runtime::Reset();
        Boot();
    }

    // Steps the real frame loop at a fixed 1/60 s.
    int RunFrames(int frames) { return runner_.RunFrames(frames); }
    // Steps frames until `condition` holds, for work that finishes on another thread (HTTP
    // transfers, local reads): a short sleep after each frame, about ten seconds at most.
    template <class Condition>
    bool RunFramesUntil(Condition condition) {
        for (int frame = 0; frame < 2000 && !condition(); ++frame) {
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }

private:
    HeadlessRunner runner_{1.0 / 60.0};
    HeadlessAudio audio_;
};

// A behaviour that writes every hook it receives into a journal.
class HookRecorder : public NodeBehaviour {
public:
    HookRecorder() = default;
    HookRecorder(Journal* journal, std::string label) : journal_(journal), label_(std::move(label)) {}

    int frames = 0;

protected:
    void OnCreated() override { Write("created"); }
    void OnEnabled() override { Write("enabled"); }
    void OnStart() override { Write("start"); }
    void OnFrame() override {
        ++frames;
        Write("frame");
    }
    void OnDisabled() override { Write("disabled"); }
    void OnDestroyed() override { Write("destroyed"); }
    void OnApplicationQuit() override { Write("quit"); }

private:
    void Write(const char* hook) {
        if (journal_) journal_->push_back(label_ + ":" + hook);
    }
    Journal* journal_ = nullptr;
    std::string label_;
};

}  // namespace quorin::testing
