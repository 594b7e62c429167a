// Cost of a frame of the real game as `quorin --headless --autoplay` runs it: the main scene,
// its art and the UI archive from the build's data folder, the shipped settings with the
// desktop ad provider, the bot pressing start and every waiting key through the player's
// road, stepped through the real frame loop at 1/60 s with the headless audio.
//
// The level is chosen before the archive arrives, so the first level loaded is that row of the
// real table; once it is loaded its target is moved out of reach, so the level never ends
// while it is measured (no result panel, no ad, no next level in the figures).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "assets/ResManager.h"
#include "core/App.h"
#include "desktop/AutoPlayer.h"
#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/assets/AssetSource.h"
#include "platform/assets/ResourceFolder.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/Settings.h"
#include "platform/ui/RectLayout.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryFolder.h"

namespace quorin {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr uint32_t kSeed = 1;
// After play has begun: long enough for the first keys to have fallen, waited and faded, so
// the key pool has reached its steady size before the timing starts.
constexpr int kWarmUpFrames = 15 * 60;

// The launcher's boot on the build's data folder, with a save folder of its own. Log lines go
// nowhere, as on the phone (a line a key writes to a terminal would be measured as the
// terminal's).
class RealGame {
public:
    explicit RealGame(int level) {
        Runtime::Reset();
        DataFolders::SetReadOnly(QUORIN_DATA_DIR);
        DataFolders::SetWritable(saves_.Path());
        logSink_ = Log::AddSink([](LogLevel, std::string_view) {});
        Random::SetSeed(kSeed);
        provider_ = DesktopAdProvider::Install(Settings::AdClassName());
        AutoPlayer::Create({kSeed, DesktopAdScreen::Create(provider_), false});
        resources_ = std::make_unique<ResourceFolder>(DataFolders::ReadOnly() / "Resources");
        AssetSource::UseForScenes(resources_.get());
        SceneManager::AddSceneFolder(DataFolders::ReadOnly() / "Scenes");
        SceneManager::LoadScene("Main");
        // The first load reads the row of the level manager's current level.
        App::levelMgr()->currentLevel = level;
    }
    ~RealGame() {
        Runtime::Reset();
        resources_.reset();
        Log::RemoveSink(logSink_);
    }
    RealGame(const RealGame&) = delete;
    RealGame& operator=(const RealGame&) = delete;

    // Frames until the level has loaded and the bot has started it, then the warm-up; false
    // when play never began.
    bool StartPlay() {
        for (int frame = 0; frame < 600 && !ResManager::Instance()->uiAssetsBundle; ++frame) RunFrame();
        if (!ResManager::Instance()->uiAssetsBundle) return false;
        App::levelMgr()->targetScore = 1e9f;
        for (int frame = 0; frame < 1200 && App::GameMgr()->isGameStopped; ++frame) RunFrame();
        if (App::GameMgr()->isGameStopped) return false;
        for (int frame = 0; frame < kWarmUpFrames; ++frame) RunFrame();
        return !App::GameMgr()->isGameStopped;
    }
    void RunFrame() { runner_.RunFrames(1); }

private:
    testing::TemporaryFolder saves_;
    HeadlessAudio audio_;
    HeadlessRunner runner_{kFrameSeconds};
    std::shared_ptr<DesktopAdProvider> provider_;
    std::unique_ptr<ResourceFolder> resources_;
    int logSink_ = 0;
};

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
