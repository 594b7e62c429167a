// Sound manager costs: starting an effect by key, the call every click, hit and miss makes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "platform/assets/Asset.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "sound/SoundManager.h"

namespace {

using namespace quorin;

Handle<SoundClip> MakeClip(double seconds, std::string name) {
    auto pcm = std::make_shared<PcmData>();
    pcm->samples.assign(static_cast<size_t>(seconds * MixFormat::kSampleRate) * MixFormat::kChannels, 0.25f);
    return AssetStore::Adopt(std::make_unique<SoundClip>(std::move(name), std::move(pcm)));
}

// PlaySFX with the first `busy` effect channels sounding, so the walk ends on channel `busy`.
// No audio output moves sounds on here, so busy channels stay busy. Only the call is timed
// (manual time from the steady clock, about 20 ns of its own): the channel played on is stopped
// again outside it, and pausing the benchmark timer would cost more than the call.
void BM_PlaySFXOnFreeChannel(benchmark::State& state) {
    LogCapture quiet;
    Runtime::Reset();
    SoundManager& sound = *SoundManager::Instance();
    sound.Initialize();
    sound.AddAudioClip("bgm", MakeClip(1, "dranceBgm"));
    sound.AddAudioClip("click", MakeClip(0.1, "click"));
    sound.AddAudioClip("pickup", MakeClip(0.1, "pickup"));
    sound.AddAudioClip("wink", MakeClip(0.1, "wink"));
    const Handle<SoundClip> filler = MakeClip(30, "filler");
    const auto busy = static_cast<size_t>(state.range(0));
    for (size_t i = 0; i < busy; ++i) sound.sfxSources[i]->PlayOneShot(filler, 1);
    AudioChannel& target = *sound.sfxSources[busy];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sound.PlaySFX("pickup", 1);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!target.IsPlaying()) {
            state.SkipWithError("the effect did not start");
            break;
        }
        target.Stop();
    }
    Runtime::Reset();
}
BENCHMARK(BM_PlaySFXOnFreeChannel)->Arg(0)->Arg(2)->UseManualTime();

}  // namespace
BENCHMARK_MAIN();
