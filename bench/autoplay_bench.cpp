// Cost of a frame of the real game as `quorin --headless --autoplay` runs it (RealGame.h): the
// bot pressing start and every waiting key, the level's target out of reach.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "bench/RealGame.h"
#include "core/App.h"
#include "desktop/ButtonPaths.h"
#include "gameplay/KeyController.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIEventSystem.h"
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
    const KeyList& alive = keys.activesKey;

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

// The real game with a fixed number of keys alive, to see how a frame's cost grows with them:
// the level's spawner is made inert (its next wait never ends) and the strip is topped up to
// range(0) keys before every frame. With range(1) set, every key waiting at the bottom is
// pressed before the frame through its direction button, as a player who never misses would
// (at 2,000 keys about ten presses a frame); the real bot, whose human-like hand could not keep
// up, is sent away once it has started the level. The top-up and the presses are timed with
// the frame.
class KeyStress {
public:
    KeyStress(size_t keys, bool press) : keys_(keys), press_(press) { waiting_.reserve(keys); }

    void BeforeFrame() {
        QuorinManager& manager = *QuorinManager::Instance();
        if (press_) {
            // The game hits the oldest waiting key of the pressed direction, so one press per
            // waiting key hits them all; the types are read first, as a hit changes the list.
            // Every key falls as far and as fast, so the waiting ones are the oldest: the look
            // ends at the first key still falling.
            waiting_.clear();
            for (const Handle<RectLayout>& rect : manager.activesKey) {
                auto* key = rect ? rect->Node()->GetComponent<KeyController>() : nullptr;
                if (!key || !key->IsReadyToHit()) break;
                waiting_.push_back(key->GetKeyType());
            }
            UIEventSystem& events = *UIEventSystem::Current();
            for (int type : waiting_) events.ClickButton(ButtonPaths::kDirections[static_cast<size_t>(type - 1)]);
        }
        for (size_t made = manager.activesKey.size(); made < keys_; ++made) manager.GenerateKey();
    }

private:
    size_t keys_;
    bool press_;
    std::vector<int> waiting_;
};

void BM_StressFrame(benchmark::State& state) {
    const auto keys = static_cast<size_t>(state.range(0));
    const bool press = state.range(1) != 0;
    RealGame game(1);
    if (!game.StartPlay()) {
        state.SkipWithError("play never began");
        return;
    }
    game.StopBot();
    QuorinManager& manager = *QuorinManager::Instance();
    manager.curSpawnInterval = 1e9f;
    KeyStress stress(keys, press);
    // A key lives about 400 frames unhit: after that the pool and every list have grown to
    // their steady size.
    for (int frame = 0; frame < 480; ++frame) {
        stress.BeforeFrame();
        game.RunFrame();
    }
    const int hitsBefore = manager.keysHit;
    size_t allocations = 0;
    {
        testing::AllocationCounter counter;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            stress.BeforeFrame();
            game.RunFrame();
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        }
        allocations = counter.Count();
    }
    if (App::GameMgr()->isGameStopped) state.SkipWithError("the level ended while it was measured");
    const auto frames = static_cast<double>(state.iterations());
    state.counters["keys"] = benchmark::Counter(static_cast<double>(manager.activesKey.size()));
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(allocations) / frames);
    state.counters["hits/frame"] = benchmark::Counter(static_cast<double>(manager.keysHit - hitsBefore) / frames);
}
BENCHMARK(BM_StressFrame)
    ->ArgNames({"keys", "press"})
    ->ArgsProduct({{10, 100, 1000, 2000, 5000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
