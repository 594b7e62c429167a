// Cost of a frame of the real game as `quorin --headless --autoplay` runs it (RealGame.h): the
// bot pressing start and every waiting key, the level's target out of reach.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "bench/RealGame.h"
#include "core/App.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/ui/RectLayout.h"
#include "support/AllocationCounter.h"

namespace quorin {
namespace {

using bench::kFrameSeconds;
using bench::RealGame;

// Frames of the real game at the level of range(0), the bot playing. One iteration is one
// frame, the bot's look and press included (it is a behaviour of the frame).
void BM_RealGameFrame(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    RealGame game(level);
    if (!game.StartPlay()) {
        state.SkipWithError("play never began");
        return;
    }
    LevelManager& levels = *App::levelMgr();
    if (levels.currentLevel != level) {
        state.SkipWithError("another level was loaded");
        return;
    }
    QuorinManager& keys = *QuorinManager::Instance();
    const std::vector<Handle<RectLayout>>& alive = keys.activesKey;

    const int hitsBefore = keys.keysHit;
    const int missesBefore = keys.keysMissed;
    double keysSummed = 0;
    size_t keysPeak = 0;
    size_t allocations = 0;
    {
        testing::AllocationCounter counter;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            game.RunFrame();
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            keysSummed += static_cast<double>(alive.size());
            keysPeak = std::max(keysPeak, alive.size());
        }
        allocations = counter.Count();
    }
    if (App::GameMgr()->isGameStopped) state.SkipWithError("the level ended while it was measured");

    const auto frames = static_cast<double>(state.iterations());
    const double seconds = frames * kFrameSeconds;
    state.counters["keys"] = benchmark::Counter(keysSummed / frames);
    state.counters["keys_peak"] = benchmark::Counter(static_cast<double>(keysPeak));
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(allocations) / frames);
    state.counters["hits/s"] = benchmark::Counter(static_cast<double>(keys.keysHit - hitsBefore) / seconds);
    state.counters["misses/s"] = benchmark::Counter(static_cast<double>(keys.keysMissed - missesBefore) / seconds);
}
BENCHMARK(BM_RealGameFrame)->ArgName("level")->Arg(1)->Arg(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
