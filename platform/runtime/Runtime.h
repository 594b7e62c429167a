#pragma once

#include <functional>

#include "platform/runtime/Object.h"

namespace quorin {

// Where device backends plug into the frame.
enum class FrameStage { Input, Audio, Render };

// The frame loop. Every frame runs, in this order:
//   1. the clock advances and a pending scene load completes
//   2. input and UI events (the Input stage hooks), then messages posted from other threads
//   3. start hooks of behaviours enabled since the last frame
//   4. frame hooks
//   5. frame tasks whose waits are over
//   6. destruction of what Destroy queued during the frame
//   7. the Audio stage, then the Render stage
// The window loop steps it with the real frame time; HeadlessRunner with a fixed one.
class Runtime {
public:
    static void Step(double realDeltaSeconds);

    // Hooks for device backends; returns an id for removal.
    static int AddStageHook(FrameStage stage, std::function<void()> hook);
    static void RemoveStageHook(int id);

    // Queues a call for the frame thread; safe from any thread.
    static void Post(std::function<void()> call);

    // Asks the loop to end after the current frame.
    static void Quit();
    static bool QuitRequested();
    // Ends the application: the application-quit hooks of every behaviour, then the world
    // is taken down in the order World.cpp writes out.
    static void Shutdown();
    // Takes the whole world down and starts afresh, as the program does at start: the same
    // teardown without the quit hooks (World.cpp), so every node, manager, task, queued call,
    // scene source, stage hook and service state goes and the clock restarts.
    static void Reset();
    // The frame loop's own part of a teardown: queued destruction, posted calls, stage hooks
    // and the quit request. World teardown only.
    static void ForgetFrameLoop();

    // Work on other threads that a headless run waits for before each frame (local file
    // reads), so that what it hands back lands on a fixed frame and a seeded run replays the
    // same game however fast the machine is. The window loop runs in real time and does not
    // wait. Hooks stay for the life of the program.
    static void AddSettleHook(std::function<void()> waitForPendingWork);
    static void Settle();

    // Used by Destroy.
    static void QueueDestroy(ObjectId id);
    static size_t QueuedDestroyCount();
};

}  // namespace quorin
