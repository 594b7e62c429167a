// Cost of a frame of play: the main scene built as the tests build it, a level started as the
// loading panel starts it and left running, stepped through the real frame loop at 1/60 s.
// Either nobody presses (every key falls, waits, is missed, fades out and goes back to the
// pool), or a bot presses the button of the oldest hittable key every frame (hits, the click
// and pickup sounds, the move icon, and keys going back to the pool at once).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/ResManager.h"
#include "core/App.h"
#include "core/ResPath.h"
#include "gameplay/GameManager.h"
#include "gameplay/KeyController.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/bridge/JavaClassBridge.h"
#include "platform/runtime/Bytes.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/storage/DataFolders.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIEventSystem.h"
#include "support/AllocationCounter.h"
#include "support/ArchiveBuilder.h"
#include "support/TemporaryFolder.h"
#include "support/TestSprites.h"
#include "tests/gameplay/MainSceneFixture.h"

namespace quorin {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
// Long enough for the first keys to have fallen, waited and faded (about 6.7 s), so the key
// pool has grown to its steady size before the timing starts.
constexpr int kWarmUpFrames = 15 * 60;
// Points of one hit (the play area's).
constexpr float kPointsPerHit = 6;
constexpr const char* kAdClass = "org.example.GameplayBenchAds";

// The direction buttons by key type (1 up, 2 down, 3 left, 4 right).
constexpr std::array<std::string_view, 5> kButtonOfType = {"", "Canvas/Layer_mid/btn_up", "Canvas/Layer_mid/btn_down",
                                                           "Canvas/Layer_mid/btn_left", "Canvas/Layer_mid/btn_right"};

// The test archive with a table of one row that makes `level` current, with a target no run
// reaches: the level never ends while it is measured.
testing::MainSceneAssets AssetsForLevel(int level) {
    testing::MainSceneAssets assets;
    assets.levelConfig =
        R"({"levels": [{"level": )" + std::to_string(level) + R"(, "targetScore": 1000000000, "timerDuration": 60}]})";
    return assets;
}

// A fresh world whose read-only data folder holds the archive at ResPath::BundleURL and
// settings naming an ad class that only counts, whose progress goes to a save folder of its
// own, and which holds the main scene. Log lines go nowhere, as on the phone (a line a key
// writes to a terminal would be measured as the terminal's); the misses they tell of are counted.
class PlayWorld {
public:
    explicit PlayWorld(int level) {
        Runtime::Reset();
        DataFolders::SetReadOnly(data_.Path());
        DataFolders::SetWritable(saves_.Path());
        JavaClassBridge::RegisterClass(kAdClass, ads_);
        WriteFile("settings.json",
                  testing::ArchiveBuilder::BytesOf(std::string(R"({"adClassName": ")") + kAdClass + "\"}"));
        WriteFile(std::string(ResPath::BundleURL), testing::MainSceneArchive(AssetsForLevel(level)).Build());
        logSink_ = Log::AddSink([this](LogLevel, std::string_view line) { misses += line == "OnMiss"; });
        testing::BuildMainScene(sprites_);
    }
    ~PlayWorld() {
        Runtime::Reset();
        Log::RemoveSink(logSink_);
    }
    PlayWorld(const PlayWorld&) = delete;
    PlayWorld& operator=(const PlayWorld&) = delete;

    // Runs frames until the archive has arrived; false when it never does.
    bool Load() {
        for (int frame = 0; frame < 600; ++frame) {
            if (ResManager::Instance()->uiAssetsBundle) return true;
            runner_.RunFrames(1);
        }
        return static_cast<bool>(ResManager::Instance()->uiAssetsBundle);
    }
    // What the loading panel's start button does: the level start task, run by the level manager.
    static void StartLevel() {
        LevelManager& levels = *App::levelMgr();
        levels.StartTask(levels.StartLevelAfterLoad());
    }
    void RunFrame() { runner_.RunFrames(1); }

    // Keys that reached the end of their wait unhit.
    size_t misses = 0;

private:
    void WriteFile(const std::string& name, const Bytes& bytes) const {
        const std::filesystem::path path = data_.Path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    testing::TemporaryFolder data_;
    testing::TemporaryFolder saves_;
    std::shared_ptr<testing::AdRequests> ads_ = std::make_shared<testing::AdRequests>();
    testing::TestSprites sprites_;
    HeadlessAudio audio_;
    HeadlessRunner runner_{kFrameSeconds};
    int logSink_ = 0;
};

// The bot's choice: the button of the oldest key waiting at the bottom, as a player who never
// misses would press it; empty when no key waits.
std::string_view ButtonForOldestHittableKey() {
    for (const Handle<RectLayout>& rect : QuorinManager::Instance()->activesKey) {
        KeyController* key = rect ? rect->Node()->GetComponent<KeyController>() : nullptr;
        if (!key || !key->IsReadyToHit()) continue;
        const int type = key->GetKeyType();
        return type >= 1 && type <= 4 ? kButtonOfType[static_cast<size_t>(type)] : std::string_view();
    }
    return {};
}

void Press(std::string_view button) {
    if (!button.empty()) UIEventSystem::Current()->ClickButton(button);
}

// Frames of play at the level of range(0); with range(1) set, the bot presses before every frame.
// One iteration is one frame; only the frame and the bot's click are timed (manual time from
// the steady clock), not the bot's look for the key.
void BM_PlayFrame(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const bool bot = state.range(1) != 0;
    PlayWorld world(level);
    if (!world.Load()) {
        state.SkipWithError("the UI archive never arrived");
        return;
    }
    PlayWorld::StartLevel();
    for (int frame = 0; frame < kWarmUpFrames; ++frame) {
        if (bot) Press(ButtonForOldestHittableKey());
        world.RunFrame();
    }
    LevelManager& levels = *App::levelMgr();
    if (levels.currentLevel != level || App::GameMgr()->isGameStopped) {
        state.SkipWithError("the level did not start or has ended");
        return;
    }
    const KeyList& keys = QuorinManager::Instance()->activesKey;

    const float scoreBefore = levels.currentScore;
    const size_t missesBefore = world.misses;
    double keysSummed = 0;
    size_t keysPeak = 0;
    size_t allocations = 0;
    {
        testing::AllocationCounter counter;
        for (auto _ : state) {
            const std::string_view button = bot ? ButtonForOldestHittableKey() : std::string_view();
            const auto start = std::chrono::steady_clock::now();
            Press(button);
            world.RunFrame();
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            keysSummed += static_cast<double>(keys.size());
            keysPeak = std::max(keysPeak, keys.size());
        }
        allocations = counter.Count();
    }
    if (App::GameMgr()->isGameStopped) state.SkipWithError("the level ended while it was measured");

    const auto frames = static_cast<double>(state.iterations());
    state.counters["keys"] = benchmark::Counter(keysSummed / frames);
    state.counters["keys_peak"] = benchmark::Counter(static_cast<double>(keysPeak));
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(allocations) / frames);
    if (bot) {
        const double hits = static_cast<double>(levels.currentScore - scoreBefore) / kPointsPerHit;
        state.counters["hits/s"] = benchmark::Counter(hits / (frames * kFrameSeconds));
    }
    state.counters["misses/s"] =
        benchmark::Counter(static_cast<double>(world.misses - missesBefore) / (frames * kFrameSeconds));
}
BENCHMARK(BM_PlayFrame)
    ->ArgNames({"level", "bot"})
    ->ArgsProduct({{1, 40}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
