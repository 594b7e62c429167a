// Costs of the stores: the progress record to and from JSON and binary, one atomic file
// replacement, one level-end save through the progress store, and reading long JSON lists.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "persistence/GameProgressManager.h"
#include "persistence/PlayerProgress.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/BinaryRecord.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/JsonText.h"

namespace {

using namespace quorin;

// The game's progress record after 50 levels, each with its best score, and some items.
PlayerProgress Played() {
    PlayerProgress progress;
    progress.highestLevel = progress.currentLevel = 50;
    progress.highestScore = 1234.5f;
    progress.currentScore = 987.25f;
    for (int level = 1; level <= 50; ++level) progress.levelScores[level] = level * 6.5f;
    progress.availableItems = {{"DamageItem", 3}, {"RecoveryItem", 1}};
    return progress;
}

void BM_JsonRecordWrite(benchmark::State& state) {
    const PlayerProgress progress = Played();
    for (auto _ : state) benchmark::DoNotOptimize(JsonRecord::Write(progress));
}
BENCHMARK(BM_JsonRecordWrite);

void BM_JsonRecordRead(benchmark::State& state) {
    const std::string text = JsonRecord::Write(Played());
    std::string error;
    for (auto _ : state) {
        PlayerProgress progress;
        benchmark::DoNotOptimize(JsonRecord::Read(text, progress, error));
    }
}
BENCHMARK(BM_JsonRecordRead);

void BM_BinaryRecordWrite(benchmark::State& state) {
    const PlayerProgress progress = Played();
    for (auto _ : state) benchmark::DoNotOptimize(BinaryRecord::Write(progress));
}
BENCHMARK(BM_BinaryRecordWrite);

void BM_BinaryRecordRead(benchmark::State& state) {
    const Bytes bytes = BinaryRecord::Write(Played());
    std::string error;
    for (auto _ : state) {
        PlayerProgress progress;
        benchmark::DoNotOptimize(BinaryRecord::Read(bytes, progress, error));
    }
}
BENCHMARK(BM_BinaryRecordRead);

// A fresh folder under the system's temporary folder; empty when none can be made.
std::filesystem::path TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorin-bench-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return {};
    return name.data();
}

// Dominated by the two syncs, so it depends on the disk far more than on the code.
void BM_WriteFileAtomically(benchmark::State& state) {
    const std::filesystem::path folder = TemporaryFolder();
    if (folder.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string text = JsonRecord::Write(Played());
    std::string error;
    for (auto _ : state) {
        if (!WriteFileAtomically(folder / "playerProgress.json", text, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteFileAtomically)->Unit(benchmark::kMicrosecond);

// One save and one load through the progress store, as a level end and the item operations
// after it do: merge, replace the file atomically, read it back. Disk-bound like the write above.
void BM_SaveAndLoadProgress(benchmark::State& state) {
    const std::filesystem::path folder = TemporaryFolder();
    if (folder.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Runtime::Reset();
    DataFolders::SetWritable(folder);
    // Each save logs its path; the bench keeps that off the terminal.
    const int sink = Log::AddSink([](LogLevel, std::string_view) {});
    GameProgressManager& store = *GameProgressManager::Instance();
    PlayerProgress progress = Played();
    int level = 0;
    for (auto _ : state) {
        progress.currentLevel = ++level % 50 + 1;
        progress.currentScore = 6.0f * (level % 200);
        store.SaveProgress(&progress);
        benchmark::DoNotOptimize(store.LoadProgress());
    }
    Log::RemoveSink(sink);
    Runtime::Reset();
    DataFolders::UseDefaults();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveAndLoadProgress)->Unit(benchmark::kMicrosecond);

}  // namespace

// A list of N empty objects, the shape of a padded manifest, level table or scene.
std::string EmptyObjects(int64_t count) {
    std::string text = "[";
    for (int64_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
    return text + "]";
}

// The game's reader: one pass, so the time per object stays flat as N grows.
void BM_JsonTextEmptyObjects(benchmark::State& state) {
    const std::string text = EmptyObjects(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(JsonText::Parse(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JsonTextEmptyObjects)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMillisecond);

// For comparison, nlohmann's filtering parser (what a parse callback selects), which the game
// used to read with: it looks back over the open list each time an object closes.
void BM_FilteringParserEmptyObjects(benchmark::State& state) {
    const std::string text = EmptyObjects(state.range(0));
    auto keepAll = [](int, nlohmann::json::parse_event_t, nlohmann::json&) { return true; };
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text, keepAll));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FilteringParserEmptyObjects)->RangeMultiplier(8)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
