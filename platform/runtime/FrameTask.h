#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace quorin {

class NodeBehaviour;
class Object;

// A cooperative task: a coroutine that a behaviour starts with StartTask. Its first step runs
// at once; each co_await of NextFrame, WaitSeconds or WaitUntil hands control back to the
// frame loop, which resumes it in the task stage of a later frame. Waits count scaled time,
// so a time scale of 0 freezes them. A task belongs to the behaviour that started it and ends
// when it returns, when it is stopped, or when that behaviour's node is deactivated or
// destroyed. An exception that escapes a task (or its wait condition) is logged as an error and
// ends that task. A step may destroy its own node or behaviour at once and still finish: they
// leave the game at once, and their memory goes when the step returns.
class FrameTask {
public:
    struct promise_type {
        uint32_t slot = 0;
        std::exception_ptr error;

        FrameTask get_return_object() { return FrameTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        // Coroutine frames come from a recycling pool so steady play does not allocate
        // (except in sanitizer builds, which hand every frame to the heap to catch misuse).
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size);
    };
    using Coroutine = std::coroutine_handle<promise_type>;
    static bool RecyclesFrames();

    FrameTask(FrameTask&& other) noexcept : coroutine_(std::exchange(other.coroutine_, {})) {}
    FrameTask& operator=(FrameTask&&) = delete;
    // A task that was never started is dropped without running.
    ~FrameTask() {
        if (coroutine_) coroutine_.destroy();
    }

private:
    friend class TaskScheduler;
    explicit FrameTask(Coroutine coroutine) : coroutine_(coroutine) {}
    Coroutine coroutine_;
};

// A kept reference to a started task; reads as not running once the task has ended.
class TaskHandle {
public:
    TaskHandle() = default;
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    bool operator==(const TaskHandle&) const = default;

private:
    friend class TaskScheduler;
    TaskHandle(uint32_t slot, uint32_t generation) : slot_(slot), generation_(generation) {}
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;  // 0 never names a task
};

// Runs the tasks of every behaviour. The behaviour API (StartTask, StopTask, StopAllTasks)
// is the way in for game code; the frame loop calls RunStage once per frame.
class TaskScheduler {
public:
    enum class WaitKind : uint8_t { Frame, Seconds, Until };

    static TaskHandle Start(NodeBehaviour& owner, FrameTask task);
    // Stops one task of `owner`; does nothing for a task that has ended or has another owner.
    // A task that stops itself ends when it next waits.
    static void Stop(NodeBehaviour& owner, TaskHandle handle);
    static void StopAll(NodeBehaviour& owner);
    // Resumes every task whose wait is over; tasks started during the stage wait for a later frame.
    static void RunStage();
    static size_t RunningCount();
    // Ends every task without running it further (world teardown).
    static void Reset();

    // Marks game code as running: a task's step or wait condition, or a behaviour's hook.
    // While the outermost scope lives, what that code destroys at once leaves the game at once
    // (its handles read absent) but its memory waits for the scope's end, so the rest of the
    // code may still touch the behaviour it runs on, or its node.
    class StepScope {
    public:
        StepScope();
        ~StepScope();
        StepScope(const StepScope&) = delete;
        StepScope& operator=(const StepScope&) = delete;
    };
    // True while a step scope lives.
    static bool InStep();
    // Keeps an object destroyed at once inside a step scope until the outermost scope ends.
    static void FreeAfterStep(std::unique_ptr<Object> object);

    // Called by the awaitables.
    static void SetWait(FrameTask::Coroutine coroutine, WaitKind kind, double seconds, bool (*until)(void*),
                        void* context);

private:
    static void Resume(uint32_t slot);
    static bool CheckCondition(uint32_t slot);
    static void Unlink(uint32_t slot);
    static void Free(uint32_t slot);
};

// co_await NextFrame(): resume in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Coroutine coroutine) const {
        TaskScheduler::SetWait(coroutine, TaskScheduler::WaitKind::Frame, 0, nullptr, nullptr);
    }
    void await_resume() const noexcept {}
};

// co_await WaitSeconds(1.5f): resume on the first frame at which 1.5 s of scaled time have
// passed; always at least one frame later.
struct WaitSeconds {
    explicit WaitSeconds(float waitSeconds) : seconds(waitSeconds) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Coroutine coroutine) const {
        TaskScheduler::SetWait(coroutine, TaskScheduler::WaitKind::Seconds, seconds, nullptr, nullptr);
    }
    void await_resume() const noexcept {}
};

// co_await WaitUntil([&] { return request.IsDone(); }): checked once per frame from the next
// frame on. The condition lives in the task's own frame, so waiting allocates nothing.
//
// The condition must own nothing (capture by reference or plain values): g++ 12 destroys a
// temporary with a destructor inside a co_await expression twice, so a lambda holding a
// shared_ptr would release it twice. The constraint turns that into a compile error.
template <class Condition>
requires std::is_trivially_destructible_v<Condition>
struct WaitUntil {
    Condition condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Coroutine coroutine) {
        TaskScheduler::SetWait(
            coroutine, TaskScheduler::WaitKind::Until, 0,
            [](void* self) { return static_cast<bool>(static_cast<WaitUntil*>(self)->condition()); }, this);
    }
    void await_resume() const noexcept {}
};
template <class Condition>
requires std::is_trivially_destructible_v<Condition> WaitUntil(Condition)
->WaitUntil<Condition>;

}  // namespace quorin
