/*
 * Runs one frame per Step call in a fixed order: clock, pending scene load, input hooks, posted
 * calls, start and frame stages, tasks, queued destruction, then audio and render hooks. Hooks,
 * posted calls, queued object ids and the quit flag wait in one shared state until their stage
 * comes. Quit merely raises the flag, so the loop that calls Step has to check it. Reset empties
 * that state but keeps the reset hooks, which it runs last.
 */
#include "platform/Runtime.h"

#include <mutex>
#include <vector>

#include "platform/FrameClock.h"
#include "platform/FrameTask.h"
#include "platform/Lifecycle.h"
#include "platform/Scene.h"

namespace quorin {
namespace {

struct StageHook {
    int id;
    FrameStage stage;
    std::function<void()> hook;
};

struct RuntimeState {
    std::vector<StageHook> stageHooks;
    int nextHookId = 0;
    std::vector<ObjectId> destroyQueue;
    std::vector<ObjectId> destroying;  // reused buffer, so the stage does not allocate
    // Guards posted; the other lists and the quit flag are used without a lock.
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    std::vector<std::function<void()>> delivering;
    bool quitRequested = false;
    std::vector<std::function<void()>> resetHooks;
};

RuntimeState& State() {
    // Allocated and not freed, so it stays usable while other static objects are destroyed at
    // exit.
    static auto* state = new RuntimeState;
    return *state;
}

void RunStage(FrameStage stage) {
    auto& hooks = State().stageHooks;
    for (size_t i = 0; i < hooks.size(); ++i) {
        if (hooks[i].stage == stage) hooks[i].hook();
    }
}

// The list is swapped out under the lock and called without it, so a call may Post again without
// deadlock; what it posts waits for the next Step.
void DeliverPosted() {
    RuntimeState& state = State();
    {
        std::lock_guard lock(state.postedMutex);
        if (state.posted.empty()) return;
        state.delivering.swap(state.posted);
    }
    for (auto& call : state.delivering) call();
    state.delivering.clear();
}

void RunDestruction() {
    RuntimeState& state = State();
    // Destroyed hooks may queue more; those go in the same stage.
    while (!state.destroyQueue.empty()) {
        // The swap leaves destroyQueue empty, so ids queued during this pass do not change the
        // list being walked; the outer loop takes them next.
        state.destroying.swap(state.destroyQueue);
        for (ObjectId id : state.destroying) DestroyImmediate(ObjectTable::Resolve(id));
        state.destroying.clear();
    }
}

}  // namespace

void Runtime::Step(double realDeltaSeconds) {
    FrameClock::BeginFrame(realDeltaSeconds);
    SceneManager::ProcessPendingLoad();
    RunStage(FrameStage::Input);
    DeliverPosted();
    Lifecycle::RunStartStage();
    Lifecycle::RunFrameStage();
    TaskScheduler::RunStage();
    RunDestruction();
    RunStage(FrameStage::Audio);
    RunStage(FrameStage::Render);
}

int Runtime::AddStageHook(FrameStage stage, std::function<void()> hook) {
    RuntimeState& state = State();
    // Ids start at 1 and keep counting across Reset, so an id from before it cannot remove a later
    // hook.
    state.stageHooks.push_back({++state.nextHookId, stage, std::move(hook)});
    return state.nextHookId;
}

void Runtime::RemoveStageHook(int id) {
    std::erase_if(State().stageHooks, [id](const StageHook& hook) { return hook.id == id; });
}

void Runtime::Post(std::function<void()> call) {
    RuntimeState& state = State();
    std::lock_guard lock(state.postedMutex);
    state.posted.push_back(std::move(call));
}

void Runtime::Quit() { State().quitRequested = true; }
bool Runtime::QuitRequested() { return State().quitRequested; }

void Runtime::Shutdown() {
    // Quit handling needs the roots still loaded, so it comes before Reset destroys them.
    SceneManager::ForEachLoadedRoot([](SceneNode& root) { Lifecycle::QuitSubtree(root); });
    Reset();
}

void Runtime::Reset() {
    RuntimeState& state = State();
    SceneManager::DestroyAll();
    state.destroyQueue.clear();
    TaskScheduler::Reset();
    Lifecycle::Reset();
    SceneManager::Reset();
    FrameClock::Reset();
    {
        std::lock_guard lock(state.postedMutex);
        state.posted.clear();
    }
    state.stageHooks.clear();
    state.quitRequested = false;
    for (auto& hook : state.resetHooks) hook();
}

void Runtime::AddResetHook(std::function<void()> hook) { State().resetHooks.push_back(std::move(hook)); }

void Runtime::QueueDestroy(ObjectId id) { State().destroyQueue.push_back(id); }

size_t Runtime::QueuedDestroyCount() { return State().destroyQueue.size(); }

}  // namespace quorin
