// Costs of the stores: records to and from JSON and binary, and one atomic file replacement.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/storage/AtomicFile.h"
#include "platform/storage/BinaryRecord.h"
#include "platform/storage/JsonRecord.h"

namespace {

using namespace quorin;

// Shaped like the game's progress record, with 50 levels of scores.
struct Progress {
    int highestLevel = 50;
    float highestScore = 1234.5f;
    int currentLevel = 50;
    float currentScore = 987.25f;
    std::map<int, float> levelScores;
    int dataVersion = 1;
    std::map<std::string, int> availableItems{{"DamageItem", 3}, {"RecoveryItem", 1}};

    Progress() {
        for (int level = 1; level <= 50; ++level) levelScores[level] = level * 6.5f;
    }
    template <class Fields>
    void DescribeFields(Fields& f) {
        f("highestLevel", highestLevel);
        f("highestScore", highestScore);
        f("currentLevel", currentLevel);
        f("currentScore", currentScore);
        f("levelScores", levelScores);
        f("dataVersion", dataVersion);
        f("availableItems", availableItems);
    }
};

void BM_JsonRecordWrite(benchmark::State& state) {
    Progress progress;
    for (auto _ : state) benchmark::DoNotOptimize(JsonRecord::Write(progress));
}
BENCHMARK(BM_JsonRecordWrite);

void BM_JsonRecordRead(benchmark::State& state) {
    const std::string text = JsonRecord::Write(Progress{});
    std::string error;
    for (auto _ : state) {
        Progress progress;
        benchmark::DoNotOptimize(JsonRecord::Read(text, progress, error));
    }
}
BENCHMARK(BM_JsonRecordRead);

void BM_BinaryRecordWrite(benchmark::State& state) {
    Progress progress;
    for (auto _ : state) benchmark::DoNotOptimize(BinaryRecord::Write(progress));
}
BENCHMARK(BM_BinaryRecordWrite);

void BM_BinaryRecordRead(benchmark::State& state) {
    const Bytes bytes = BinaryRecord::Write(Progress{});
    std::string error;
    for (auto _ : state) {
        Progress progress;
        benchmark::DoNotOptimize(BinaryRecord::Read(bytes, progress, error));
    }
}
BENCHMARK(BM_BinaryRecordRead);

// Dominated by the two syncs, so it depends on the disk far more than on the code.
void BM_WriteFileAtomically(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorin-bench-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = name.data();
    const std::string text = JsonRecord::Write(Progress{});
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

}  // namespace

BENCHMARK_MAIN();
