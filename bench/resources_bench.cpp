// Costs of the UI archive's single loads through ResManager, for the sounds the game registers at
// boot: the first load of a sound (read, inflate, Vorbis decode) and a load of one already loaded
// (a lookup by name and the call back).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "assets/ResManager.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/ZipWriter.h"
#include "platform/audio/OggVorbisEncoder.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Runtime.h"

namespace quorin {
namespace {

// Stereo at 48 kHz, a tone with a slow sweep, encoded as the content tools pack the game's sounds.
Bytes OggOf(double seconds) {
    PcmData pcm;
    pcm.sampleRate = 48000;
    pcm.channels = 2;
    const size_t frames = static_cast<size_t>(seconds * pcm.sampleRate);
    pcm.samples.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / pcm.sampleRate;
        pcm.samples[i * 2] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * (220 + 40 * t) * t));
        pcm.samples[i * 2 + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * (330 + 30 * t) * t));
    }
    std::string error;
    Bytes ogg = OggVorbisEncoder::Encode(pcm, 0.4f, error);
    if (ogg.empty()) throw std::runtime_error("bench Ogg: " + error);
    return ogg;
}

// "click", an effect of 0.3 s, and "bgm", a 30-second track.
const Bytes& SoundArchive() {
    static const Bytes bytes = [] {
        ZipWriter zip;
        zip.Add("sounds/click.ogg", OggOf(0.3));
        zip.Add("sounds/bgm.ogg", OggOf(30));
        std::string manifest = R"({"assets": [{"name": "click", "kind": "sound", "file": "sounds/click.ogg"},
                                              {"name": "bgm", "kind": "sound", "file": "sounds/bgm.ogg"}]})";
        zip.Add("manifest.json", Bytes(manifest.begin(), manifest.end()));
        std::string error;
        Bytes built = zip.Finish(error);
        if (built.empty()) throw std::runtime_error("bench archive: " + error);
        return built;
    }();
    return bytes;
}

const char* SoundName(const benchmark::State& state) { return state.range(0) == 0 ? "click" : "bgm"; }

// A fresh world whose ResManager holds the sound archive as its UI archive.
ResManager* BootWithArchive(benchmark::State& state) {
    Runtime::Reset();
    std::string error;
    AssetArchive* archive = AssetArchive::FromBytes(SoundArchive(), "ui_assets", error);
    if (!archive) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    ResManager* res = ResManager::Instance().get();
    res->uiAssetsBundle = archive;
    return res;
}

// Each iteration decodes the sound anew: the clip of the previous one is released first, outside
// the timing, so the archive has to read it again.
void BM_LoadResFromAssetsBundleSoundFirst(benchmark::State& state) {
    ResManager* res = BootWithArchive(state);
    if (!res) return;
    const char* name = SoundName(state);
    Handle<SoundClip> loaded;
    for (auto _ : state) {
        res->LoadResFromAssetsBundle<SoundClip>(name, [&](SoundClip* clip) { loaded = clip; });
        state.PauseTiming();
        if (!loaded) {
            state.SkipWithError("the sound did not load");
            break;
        }
        DestroyImmediate(loaded.get());
        state.ResumeTiming();
    }
    state.counters["archive_kB"] = static_cast<double>(SoundArchive().size()) / 1024;
    Runtime::Reset();
}
BENCHMARK(BM_LoadResFromAssetsBundleSoundFirst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The sound loaded already: the archive hands out the same clip.
void BM_LoadResFromAssetsBundleSoundCached(benchmark::State& state) {
    ResManager* res = BootWithArchive(state);
    if (!res) return;
    const char* name = SoundName(state);
    Handle<SoundClip> loaded;
    res->LoadResFromAssetsBundle<SoundClip>(name, [&](SoundClip* clip) { loaded = clip; });
    if (!loaded) {
        state.SkipWithError("the sound did not load");
        return;
    }
    for (auto _ : state) {
        res->LoadResFromAssetsBundle<SoundClip>(name, [&](SoundClip* clip) { loaded = clip; });
        benchmark::DoNotOptimize(loaded);
    }
    Runtime::Reset();
}
BENCHMARK(BM_LoadResFromAssetsBundleSoundCached)->Arg(0)->Arg(1);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
