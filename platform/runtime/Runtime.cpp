/*
 * Runs the frame loop over one process-wide state object. Step carries out a frame in a fixed
 * order, while most other methods put work into a list or queue that Step drains when its turn
 * comes. The queue of posted calls has a mutex because other threads fill it; the other lists are
 * used without a lock and belong to the frame thread. An exception from a stage hook or posted
 * call is logged, and the frame goes on.
 */
#include "platform/runtime/Runtime.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/FrameClock.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Lifecycle.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/World.h"

namespace quorin {
namespace {

struct StageHook {
    int id;
    FrameStage stage;
    std::function<void()> hook;
    // Set instead of erasing the entry, because RunStage may be walking the list by index; a later
    // RunStage sweeps marked entries out before it starts its walk.
    bool removed = false;
};

struct RuntimeState {
    // Shared, so a hook that adds or removes hooks while it runs keeps itself alive.
    std::vector<std::shared_ptr<StageHook>> stageHooks;
    bool stageHooksRemoved = false;
    // Incremented before use, so the first id is 1. ForgetFrameLoop leaves it alone, so an id from
    // before a reset does not match a hook added after it.
    int nextHookId = 0;
    std::vector<ObjectId> destroyQueue;
    std::vector<ObjectId> destroying;  // reused buffer, so the stage does not allocate
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    std::vector<std::function<void()>> delivering;
    bool quitRequested = false;
    std::vector<std::function<void()>> settleHooks;
};

RuntimeState& State() {
    static auto* state = new RuntimeState;
    return *state;
}

// Runs one call of the frame loop's own; a failure is logged and the frame goes on.
template <class Call>
void RunGuarded(const char* what, Call&& call) {
    try {
        call();
    } catch (...) {
        Log::Error(std::string(what) + " failed: " + CaughtErrorText());
    }
}

const char* StageName(FrameStage stage) {
    switch (stage) {
        case FrameStage::Input: return "An input stage hook";
        case FrameStage::Audio: return "An audio stage hook";
        case FrameStage::Render: return "A render stage hook";
    }
    return "A stage hook";
}

void RunStage(FrameStage stage) {
    RuntimeState& state = State();
    if (state.stageHooksRemoved) {
        std::erase_if(state.stageHooks, [](const auto& hook) { return hook->removed; });
        state.stageHooksRemoved = false;
    }
    // Hooks added while the stage runs wait for the next frame; removed ones stop at once.
    size_t count = state.stageHooks.size();
    // Goes by index, since a hook that adds another can make the vector reallocate. Each stage
    // takes its own count, so a Render hook added during Input still runs this frame.
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<StageHook> hook = state.stageHooks[i];
        if (hook->stage == stage && !hook->removed) RunGuarded(StageName(stage), hook->hook);
    }
}

// Swaps the queue out under the lock and runs the calls without it, so a call may itself Post
// without deadlock; that new call waits for the next frame.
void DeliverPosted() {
    RuntimeState& state = State();
    {
        std::lock_guard lock(state.postedMutex);
        if (state.posted.empty()) return;
        state.delivering.swap(state.posted);
    }
    for (auto& call : state.delivering) RunGuarded("A posted call", call);
    state.delivering.clear();
}

void RunDestruction() {
    RuntimeState& state = State();
    // Destroyed hooks may queue more; those go in the same stage.
    while (!state.destroyQueue.empty()) {
        // Hooks push into destroyQueue while this batch is walked. If destroying A queues C, C
        // lands in the emptied queue and the outer loop takes another turn.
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
    // Comes after behaviours and tasks, so what they queued is gone before the audio and render
    // hooks run.
    RunDestruction();
    RunStage(FrameStage::Audio);
    RunStage(FrameStage::Render);
}

int Runtime::AddStageHook(FrameStage stage, std::function<void()> hook) {
    RuntimeState& state = State();
    state.stageHooks.push_back(std::make_shared<StageHook>(StageHook{++state.nextHookId, stage, std::move(hook)}));
    return state.nextHookId;
}

void Runtime::RemoveStageHook(int id) {
    RuntimeState& state = State();
    for (const auto& hook : state.stageHooks) {
        if (hook->id == id) {
            hook->removed = true;
            state.stageHooksRemoved = true;
        }
    }
}

void Runtime::Post(std::function<void()> call) {
    RuntimeState& state = State();
    std::lock_guard lock(state.postedMutex);
    state.posted.push_back(std::move(call));
}

// Step does not look at this flag, so the current frame runs to its end and the caller has to ask
// QuitRequested.
void Runtime::Quit() { State().quitRequested = true; }
bool Runtime::QuitRequested() { return State().quitRequested; }

void Runtime::Shutdown() { World::Shutdown(); }

void Runtime::Reset() { World::Reset(); }

void Runtime::ForgetFrameLoop() {
    RuntimeState& state = State();
    state.destroyQueue.clear();
    {
        std::lock_guard lock(state.postedMutex);
        state.posted.clear();
    }
    state.stageHooks.clear();
    state.stageHooksRemoved = false;
    state.quitRequested = false;
}

void Runtime::AddSettleHook(std::function<void()> waitForPendingWork) {
    State().settleHooks.push_back(std::move(waitForPendingWork));
}

void Runtime::Settle() {
    RuntimeState& state = State();
    for (size_t i = 0; i < state.settleHooks.size(); ++i) {
        // Copied because a hook that adds another can reallocate the vector under the running
        // function. The size is read again each turn, so the added hook runs in this call too.
        std::function<void()> hook = state.settleHooks[i];
        hook();
    }
}

void Runtime::QueueDestroy(ObjectId id) { State().destroyQueue.push_back(id); }

// Leaves out the batch that RunDestruction is working on, which it has already swapped out.
size_t Runtime::QueuedDestroyCount() { return State().destroyQueue.size(); }

}  // namespace quorin
