// Costs of asset archives: opening one, and taking 100 sprites out of it, as the game's boot
// does with the digit sprites and key faces.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/assets/AssetArchive.h"
#include "platform/assets/Image.h"
#include "platform/assets/ZipWriter.h"
#include "platform/runtime/Runtime.h"

namespace quorin {
namespace {

constexpr int kSprites = 100;

// 100 sprites of 64 x 96 pixels (the digit sprites' size), each its own PNG with a gradient
// so that compression has real work, as drawn art would give it.
const Bytes& SpriteArchive() {
    static const Bytes bytes = [] {
        ZipWriter zip;
        std::string manifest = "{\"assets\": [";
        for (int i = 0; i < kSprites; ++i) {
            Image image;
            image.width = 64;
            image.height = 96;
            image.rgba.resize(64 * 96 * 4);
            for (int p = 0; p < 64 * 96; ++p) {
                image.rgba[p * 4 + 0] = static_cast<uint8_t>(p % 64 * 4 + i);
                image.rgba[p * 4 + 1] = static_cast<uint8_t>(p / 64 * 2);
                image.rgba[p * 4 + 2] = static_cast<uint8_t>(i * 2);
                image.rgba[p * 4 + 3] = (p % 64 > 8 && p % 64 < 56) ? 255 : 0;
            }
            std::string error;
            std::string name = "game" + std::to_string(i);
            zip.Add("sprites/" + name + ".png", image.EncodePng(error));
            manifest += std::string(i ? "," : "") + "{\"name\": \"" + name +
                        "\", \"kind\": \"sprite\", \"file\": \"sprites/" + name + ".png\", \"pixelsPerUnit\": 100}";
        }
        manifest += "]}";
        zip.Add("manifest.json", Bytes(manifest.begin(), manifest.end()));
        std::string error;
        return zip.Finish(error);
    }();
    return bytes;
}

const std::filesystem::path& SpriteArchiveFile() {
    static const std::filesystem::path file = [] {
        auto path = std::filesystem::temp_directory_path() / ("quorin_bench_ui_assets_" + std::to_string(::getpid()));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(SpriteArchive().data()),
                   static_cast<std::streamsize>(SpriteArchive().size()));
        return path;
    }();
    return file;
}

// Opens the archive with `open` and unloads it again, once per iteration.
template <class OpenArchive>
void OpenAndUnload(benchmark::State& state, OpenArchive open) {
    Runtime::Reset();
    std::string error;
    for (auto _ : state) {
        AssetArchive* archive = open(error);
        if (!archive) {
            state.SkipWithError(error.c_str());
            break;
        }
        archive->Unload(true);
    }
    Runtime::Reset();
}

void BM_OpenArchiveFromBytes(benchmark::State& state) {
    OpenAndUnload(state, [&](std::string& error) {
        // The copy stands for the download's own buffer, which the game hands over.
        state.PauseTiming();
        Bytes copy = SpriteArchive();
        state.ResumeTiming();
        return AssetArchive::FromBytes(std::move(copy), "ui_assets", error);
    });
    state.counters["archive_kB"] = static_cast<double>(SpriteArchive().size()) / 1024;
}
BENCHMARK(BM_OpenArchiveFromBytes)->Unit(benchmark::kMicrosecond);

void BM_OpenArchiveFile(benchmark::State& state) {
    OpenAndUnload(state, [](std::string& error) { return AssetArchive::Open(SpriteArchiveFile(), error); });
}
BENCHMARK(BM_OpenArchiveFile)->Unit(benchmark::kMicrosecond);

// Open, take all 100 sprites out (read, inflate, PNG decode, cut), unload with them.
void BM_OpenAndLoad100Sprites(benchmark::State& state) {
    Runtime::Reset();
    std::string error;
    for (auto _ : state) {
        AssetArchive* archive = AssetArchive::Open(SpriteArchiveFile(), error);
        if (!archive) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (int i = 0; i < kSprites; ++i)
            benchmark::DoNotOptimize(archive->Load<SpriteAsset>("game" + std::to_string(i)));
        archive->Unload(true);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    Runtime::Reset();
}
BENCHMARK(BM_OpenAndLoad100Sprites)->Unit(benchmark::kMillisecond);

// A sprite already taken out, asked for again by name: the path the game's loaders take
// after the first load.
void BM_LoadLoadedSprite(benchmark::State& state) {
    Runtime::Reset();
    std::string error;
    AssetArchive* archive = AssetArchive::Open(SpriteArchiveFile(), error);
    if (!archive) {
        state.SkipWithError(error.c_str());
        return;
    }
    archive->LoadAll<SpriteAsset>();
    for (auto _ : state) benchmark::DoNotOptimize(archive->Load<SpriteAsset>("game42"));
    Runtime::Reset();
}
BENCHMARK(BM_LoadLoadedSprite);

}  // namespace
}  // namespace quorin

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(quorin::SpriteArchiveFile());
    return 0;
}
