// Costs of the runtime's hot paths: an event trigger, reaching objects through handles, a
// frame full of waiting tasks, and taking many siblings out of the scene graph.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/EventManager.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {
namespace {

class ScoreListener : public NodeBehaviour {
public:
    int calls = 0;
    void OnUpdateUI(const EventArgs& args) { calls += static_cast<int>(args.size()); }
};

void BM_TriggerEvent(benchmark::State& state) {
    Runtime::Reset();
    EventManager& events = *EventManager::Instance();
    std::vector<ScoreListener*> listeners;
    for (int i = 0; i < state.range(0); ++i) {
        auto* listener = SceneNode::Create("Listener")->AddComponent<ScoreListener>();
        events.AddListener("UpdateUI", EventHandler(listener, &ScoreListener::OnUpdateUI));
        listeners.push_back(listener);
    }
    const EventArgs args{std::any(1), std::any(12.0f), std::any(30.0f)};
    for (auto _ : state) events.TriggerEvent("UpdateUI", args);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Runtime::Reset();
}
BENCHMARK(BM_TriggerEvent)->Arg(1)->Arg(8)->Arg(64);

// Game code reaches its nodes and components through handles all frame long; each reach
// checks that the object is still there.
void BM_ReachThroughHandles(benchmark::State& state) {
    Runtime::Reset();
    std::vector<Handle<ScoreListener>> listeners;
    for (int i = 0; i < state.range(0); ++i)
        listeners.emplace_back(SceneNode::Create("Listener")->AddComponent<ScoreListener>());
    for (auto _ : state) {
        for (const Handle<ScoreListener>& listener : listeners) ++listener->calls;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Runtime::Reset();
}
BENCHMARK(BM_ReachThroughHandles)->Arg(1000);

// Each behaviour keeps one task that waits a long time, as idle keys and panels do.
class Waiter : public NodeBehaviour {
public:
    FrameTask WaitLong() {
        while (true) co_await WaitSeconds(3600);
    }

protected:
    void OnStart() override { StartTask(WaitLong()); }
};

// Each behaviour keeps one task that wakes every frame, as falling keys do.
class Mover : public NodeBehaviour {
public:
    float y = 0;
    FrameTask Fall() {
        while (true) {
            y -= 1;
            co_await NextFrame();
        }
    }

protected:
    void OnStart() override { StartTask(Fall()); }
};

template <class Behaviour>
void BM_HeadlessFrame(benchmark::State& state) {
    Runtime::Reset();
    for (int i = 0; i < state.range(0); ++i) SceneNode::Create("Node")->AddComponent<Behaviour>();
    HeadlessRunner runner;
    runner.RunFrames(2);  // start hooks and first task steps are behind us
    for (auto _ : state) runner.RunFrames(1);
    state.counters["tasks"] = static_cast<double>(TaskScheduler::RunningCount());
    Runtime::Reset();
}
BENCHMARK_TEMPLATE(BM_HeadlessFrame, Waiter)->Arg(1000);
BENCHMARK_TEMPLATE(BM_HeadlessFrame, Mover)->Arg(1000);

// Taking N siblings out one by one, newest first (as the world's teardown goes) or oldest
// first (a loop over the first child): the time per node should not grow with N.
void BM_DestroySiblings(benchmark::State& state) {
    const bool newestFirst = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Runtime::Reset();
        SceneNode* parent = SceneNode::Create("Parent");
        for (int64_t i = 0; i < state.range(0); ++i) SceneNode::Create("n", parent);
        state.ResumeTiming();
        while (parent->ChildCount() > 0) DestroyImmediate(parent->Child(newestFirst ? parent->ChildCount() - 1 : 0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Runtime::Reset();
}
BENCHMARK(BM_DestroySiblings)
    ->ArgsProduct({{1000, 100000}, {1, 0}})
    ->ArgNames({"siblings", "newestFirst"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
