/*
 * Runs coroutines as tasks that belong to a behaviour and wait from frame to frame. Start puts a
 * coroutine in a slot, links it into its owner's list and runs it up to its first wait or its end.
 * SetWait notes what a task waits for, and RunStage resumes waiting tasks in start order once
 * their wait is over. A task that ends, fails or is stopped goes through Free, which gives its
 * slot back. All of this shares one state without locks, so it belongs on one thread.
 */
#include "platform/runtime/FrameTask.h"

#include <array>
#include <new>
#include <string>
#include <vector>

#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {
namespace {

constexpr uint32_t kNone = UINT32_MAX;
// Waits that end within this much of their wake time count as ended, so that 1.5 s at 60
// frames per second take exactly 90 frames despite rounding in the summed deltas.
constexpr double kWaitTolerance = 1e-6;

// A slot outlives its task and is reused. Its generation changes in Free, so a handle or order
// entry of an earlier task no longer matches. Tasks of one owner are linked by index, not by
// pointer, because the vector of slots may move.
struct Slot {
    FrameTask::Coroutine coroutine;
    NodeBehaviour* owner = nullptr;
    uint32_t generation = 1;
    uint32_t previousOfOwner = kNone;
    uint32_t nextOfOwner = kNone;
    TaskScheduler::WaitKind wait = TaskScheduler::WaitKind::Frame;
    uint64_t resumeFrame = 0;
    double wakeTime = 0;
    bool (*until)(void*) = nullptr;
    void* untilContext = nullptr;
    bool running = false;
    bool stopRequested = false;
};

struct SchedulerState {
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    std::vector<std::pair<uint32_t, uint32_t>> order;  // (slot, generation), in start order
    // Tasks not yet freed, whether waiting or in a step.
    size_t running = 0;
    int stepDepth = 0;  // steps nest when a step starts a task
    std::vector<std::unique_ptr<Object>> freeAfterStep;
};

SchedulerState& State() {
    static auto* state = new SchedulerState;  // immortal, like the object table
    return *state;
}

// Coroutine frames are recycled by size class (64-byte steps up to 2 KiB). Frame thread only.
// Under AddressSanitizer frames go straight to the heap so that a use after free is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycleFrames = false;
#else
constexpr bool kRecycleFrames = true;
#endif

constexpr std::size_t kSizeStep = 64;
constexpr std::size_t kSizeClasses = 32;

struct FreeFrame {
    FreeFrame* next;
};

std::array<FreeFrame*, kSizeClasses>& FreeFrames() {
    static std::array<FreeFrame*, kSizeClasses> lists{};
    return lists;
}

// Rounds up to whole steps: 1 to 64 bytes give class 0, and 100 bytes give class 1, a block of
// 128. From 2049 bytes on the class is 32 or more, past the last list, and the frame uses the
// plain heap.
std::size_t SizeClass(std::size_t size) { return (size + kSizeStep - 1) / kSizeStep - 1; }

std::string DescribeOwner(const NodeBehaviour* owner) {
    if (!owner) return "a stopped task";
    std::string text(owner->Type().name);
    if (owner->Node()) text += " on " + owner->Node()->Name();
    return text;
}

}  // namespace

void* FrameTask::promise_type::operator new(std::size_t size) {
    std::size_t sizeClass = SizeClass(size);
    if (!kRecycleFrames || sizeClass >= kSizeClasses) return ::operator new(size);
    FreeFrame*& head = FreeFrames()[sizeClass];
    if (head) return std::exchange(head, head->next);
    // The full block of the class is allocated, not just size bytes, because a later frame of the
    // same class may be larger.
    return ::operator new((sizeClass + 1) * kSizeStep);
}

void FrameTask::promise_type::operator delete(void* frame, std::size_t size) {
    std::size_t sizeClass = SizeClass(size);
    if (!kRecycleFrames || sizeClass >= kSizeClasses) {
        ::operator delete(frame);
        return;
    }
    FreeFrame*& head = FreeFrames()[sizeClass];
    // The list link is written into the dead frame itself, so the lists need no memory of their
    // own.
    head = ::new (frame) FreeFrame{head};
}

bool FrameTask::RecyclesFrames() { return kRecycleFrames; }

bool TaskHandle::IsRunning() const {
    const auto& slots = State().slots;
    return slot_ < slots.size() && slots[slot_].generation == generation_ && slots[slot_].coroutine &&
           !slots[slot_].stopRequested;
}

TaskHandle TaskScheduler::Start(NodeBehaviour& owner, FrameTask task) {
    SchedulerState& state = State();
    uint32_t index;
    if (!state.freeSlots.empty()) {
        index = state.freeSlots.back();
        state.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(state.slots.size());
        state.slots.emplace_back();
    }
    Slot& slot = state.slots[index];
    slot.coroutine = std::exchange(task.coroutine_, {});
    slot.coroutine.promise().slot = index;
    slot.owner = &owner;
    slot.previousOfOwner = kNone;
    slot.nextOfOwner = owner.firstTask_;
    if (owner.firstTask_ != kNone) state.slots[owner.firstTask_].previousOfOwner = index;
    owner.firstTask_ = index;
    ++owner.taskCount_;
    slot.stopRequested = false;
    ++state.running;
    // Made before the first step: a task that ends in that step changes the slot's generation, and
    // the handle then reads as ended.
    TaskHandle handle(index, slot.generation);
    // Entered before the first step, so that tasks started by that step come later in the order.
    state.order.emplace_back(index, slot.generation);
    Resume(index);
    return handle;
}

void TaskScheduler::Resume(uint32_t index) {
    TaskScheduler::StepScope step;  // outlives Free below: the task's locals may still point at its behaviour
    SchedulerState& state = State();
    FrameTask::Coroutine coroutine = state.slots[index].coroutine;
    state.slots[index].running = true;
    coroutine.resume();  // may start tasks and so move the slots vector
    Slot& slot = state.slots[index];
    slot.running = false;
    // The stored exception is rethrown only to be logged and does not reach the caller. This must
    // come before Free, which destroys the promise that holds it.
    if (coroutine.promise().error) {
        try {
            std::rethrow_exception(coroutine.promise().error);
        } catch (...) {
            Log::Error("A frame task of " + DescribeOwner(slot.owner) + " failed: " + CaughtErrorText());
        }
    }
    // A stop asked for during the step takes effect here, once the coroutine is suspended.
    if (coroutine.done() || slot.stopRequested) Free(index);
}

bool TaskScheduler::CheckCondition(uint32_t index) {
    SchedulerState& state = State();
    TaskScheduler::StepScope step;
    // The condition lives in the task's frame; while it runs, a stop of the task waits.
    state.slots[index].running = true;
    bool met = false;
    bool failed = false;
    try {
        met = state.slots[index].until(state.slots[index].untilContext);
    } catch (...) {
        failed = true;
        Log::Error("A wait condition of a frame task of " + DescribeOwner(state.slots[index].owner) +
                   " failed: " + CaughtErrorText());
    }
    // Looked up again, because the condition may have started tasks and so moved the slots. A
    // condition that threw ends its task instead of being asked again next frame.
    Slot& slot = state.slots[index];
    slot.running = false;
    if (slot.stopRequested || failed) {
        Free(index);
        return false;
    }
    return met;
}

void TaskScheduler::SetWait(FrameTask::Coroutine coroutine, WaitKind kind, double seconds, bool (*until)(void*),
                            void* context) {
    Slot& slot = State().slots[coroutine.promise().slot];
    slot.wait = kind;
    // Applies to each kind of wait, so even a wait of 0 seconds lasts until the next frame.
    slot.resumeFrame = FrameClock::FrameCount() + 1;
    // Scaled time, so the wait stands still while the time scale is 0 or scaled time is held.
    slot.wakeTime = FrameClock::TimeAsDouble() + seconds;
    slot.until = until;
    slot.untilContext = context;
}

void TaskScheduler::Unlink(uint32_t index) {
    auto& slots = State().slots;
    Slot& slot = slots[index];
    NodeBehaviour* owner = slot.owner;
    // A task stopped during its own step was unlinked then, and comes here a second time from
    // Free.
    if (!owner) return;
    if (slot.previousOfOwner != kNone) {
        slots[slot.previousOfOwner].nextOfOwner = slot.nextOfOwner;
    } else {
        owner->firstTask_ = slot.nextOfOwner;
    }
    if (slot.nextOfOwner != kNone) slots[slot.nextOfOwner].previousOfOwner = slot.previousOfOwner;
    --owner->taskCount_;
    slot.owner = nullptr;
    slot.previousOfOwner = slot.nextOfOwner = kNone;
}

void TaskScheduler::Free(uint32_t index) {
    SchedulerState& state = State();
    Unlink(index);
    Slot& slot = state.slots[index];
    FrameTask::Coroutine coroutine = std::exchange(slot.coroutine, {});
    // 0 is skipped on wrap-around, so no slot ever has generation 0.
    if (++slot.generation == 0) slot.generation = 1;
    slot.stopRequested = false;
    // From here on, a destructor run by the destroy below may start a task in this very slot, so
    // slot must not be used after that.
    state.freeSlots.push_back(index);
    --state.running;
    // Last, because the task's locals may run code of their own as they are destroyed.
    coroutine.destroy();
}

void TaskScheduler::Stop(NodeBehaviour& owner, TaskHandle handle) {
    SchedulerState& state = State();
    if (handle.slot_ >= state.slots.size()) return;
    Slot& slot = state.slots[handle.slot_];
    // An ended task or one of another owner is left alone. So is one already stopped during its
    // step, whose owner is null by now.
    if (slot.generation != handle.generation_ || !slot.coroutine || slot.owner != &owner) return;
    if (slot.running) {
        // A coroutine cannot be destroyed while it runs, so it is only marked, and Resume or
        // CheckCondition frees it afterwards. Unlinking at once keeps the slot from pointing at a
        // behaviour that may be gone by then.
        Unlink(handle.slot_);
        slot.stopRequested = true;
    } else {
        Free(handle.slot_);
    }
}

void TaskScheduler::StopAll(NodeBehaviour& owner) {
    SchedulerState& state = State();
    // Both branches take the first task off the list. The head is read afresh on each pass,
    // because destructors run by Free may change the list.
    while (owner.firstTask_ != kNone) {
        uint32_t index = owner.firstTask_;
        if (state.slots[index].running) {
            Unlink(index);
            state.slots[index].stopRequested = true;
        } else {
            Free(index);
        }
    }
}

void TaskScheduler::RunStage() {
    SchedulerState& state = State();
    uint64_t frame = FrameClock::FrameCount();
    double now = FrameClock::TimeAsDouble();
    // Tasks started during the stage are added past this count, so the loop leaves them for the
    // next stage.
    size_t count = state.order.size();
    for (size_t i = 0; i < count; ++i) {
        auto [index, generation] = state.order[i];
        const Slot& slot = state.slots[index];
        if (slot.generation != generation || !slot.coroutine || slot.running) continue;
        if (frame < slot.resumeFrame) continue;
        // With a wake time of 11.5, a clock at 11.4999995 is enough, as the tolerance brings it to
        // 11.5000005.
        if (slot.wait == WaitKind::Seconds && now + kWaitTolerance < slot.wakeTime) continue;
        if (slot.wait == WaitKind::Until && !CheckCondition(index)) continue;
        Resume(index);
    }
    // Drop ended tasks from the resume order, keeping the rest in start order.
    size_t kept = 0;
    for (size_t i = 0; i < state.order.size(); ++i) {
        // If slot 3 ended at generation 1 and was taken again, the entry (3, 1) goes and (3, 2)
        // stays.
        auto [index, generation] = state.order[i];
        if (state.slots[index].generation == generation && state.slots[index].coroutine)
            state.order[kept++] = state.order[i];
    }
    state.order.resize(kept);
}

size_t TaskScheduler::RunningCount() { return State().running; }

TaskScheduler::StepScope::StepScope() { ++State().stepDepth; }

TaskScheduler::StepScope::~StepScope() {
    SchedulerState& state = State();
    // When a step starts a task, the depth goes 1, 2, 1, 0. Objects are freed only at 0, so the
    // outer step can still use them after the inner one returns.
    if (--state.stepDepth > 0) return;
    for (auto& object : state.freeAfterStep) object.reset();
    state.freeAfterStep.clear();
}

bool TaskScheduler::InStep() { return State().stepDepth > 0; }

void TaskScheduler::FreeAfterStep(std::unique_ptr<Object> object) {
    State().freeAfterStep.push_back(std::move(object));
}

void TaskScheduler::Reset() {
    SchedulerState& state = State();
    for (uint32_t index = 0; index < state.slots.size(); ++index) {
        // A running task cannot be destroyed from inside its own step. Freed slots keep their
        // changed generation, so handles from before the reset do not match tasks that reuse them.
        if (state.slots[index].coroutine && !state.slots[index].running) Free(index);
    }
    state.order.clear();
}

}  // namespace quorin
