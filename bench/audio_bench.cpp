// Sound costs: decoding a music track, and mixing one device buffer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <numbers>

#include "platform/audio/Mixer.h"
#include "platform/audio/OggVorbisEncoder.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Random.h"

namespace {

using namespace quorin;

// Thirty seconds of stereo "music" at the given rate: a chord with a slow tremolo and a little
// noise.
const Bytes& ThirtySecondTrack(int sampleRate) {
    // Each rate's track is kept for the whole run, so synthesis and encoding are not repeated when
    // a benchmark function is entered again. A std::map reference stays valid when another rate is
    // added.
    static std::map<int, Bytes> tracks;
    Bytes& track = tracks[sampleRate];
    if (!track.empty()) return track;
    PcmData pcm{sampleRate, 2, {}};
    const size_t frames = static_cast<size_t>(sampleRate) * 30;
    Random::SetSeed(7);
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / sampleRate;
        double chord = std::sin(2 * std::numbers::pi * 220 * t) + 0.5 * std::sin(2 * std::numbers::pi * 277.2 * t) +
                       0.4 * std::sin(2 * std::numbers::pi * 329.6 * t);
        double tremolo = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.5 * t);
        float noise = Random::Range(-0.02f, 0.02f);
        // The samples are interleaved, left then right. The tremolo runs from 0.2 to 1.0, so 1.2 -
        // tremolo runs from 1.0 to 0.2 and one side swells as the other fades. The peak stays
        // below 0.3 * 1.9 + 0.02 = 0.59, within full scale.
        pcm.samples.push_back(static_cast<float>(0.3 * chord * tremolo) + noise);
        pcm.samples.push_back(static_cast<float>(0.3 * chord * (1.2 - tremolo)) - noise);
    }
    std::string error;
    track = OggVorbisEncoder::Encode(pcm, 0.4f, error);
    return track;
}

void BM_DecodeOgg30s(benchmark::State& state) {
    // Fetched before the loop, so building the track is not timed as decoding.
    const Bytes& track = ThirtySecondTrack(static_cast<int>(state.range(0)));
    std::string error;
    for (auto _ : state) {
        auto clip = SoundClip::Decode(track, "dranceBgm", error);
        benchmark::DoNotOptimize(clip);
        if (!clip) state.SkipWithError(error.c_str());
    }
    state.counters["file_kB"] = static_cast<double>(track.size()) / 1024;
}
BENCHMARK(BM_DecodeOgg30s)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

std::shared_ptr<const PcmData> Level(double seconds, float level) {
    auto pcm = std::make_shared<PcmData>();
    // Two samples per frame: 0.5 s gives 24000 frames, or 48000 equal samples.
    pcm->samples.assign(static_cast<size_t>(seconds * 48000) * 2, level);
    return pcm;
}

// One 512-frame device buffer with the game's four channels sounding: the looping music and
// three effects.
void BM_MixBuffer4Channels(benchmark::State& state) {
    Mixer mixer;
    auto music = mixer.OpenChannel();
    mixer.SetLoop(music, true);
    mixer.SetVolume(music, 0.3f);
    mixer.PlayMain(music, Level(30, 0.2f), {});
    std::vector<Mixer::ChannelId> effects;
    auto effect = Level(0.5, 0.3f);
    for (int i = 0; i < 3; ++i) effects.push_back(mixer.OpenChannel());
    std::vector<float> buffer(2 * 512);
    for (auto _ : state) {
        // At one source frame per output frame, a 24000-frame effect is spent in its 47th buffer
        // (24000 / 512 = 46.9). Restarting finished effects before each mix keeps the load at four
        // channels; the check and restart are part of the measured time.
        for (auto channel : effects)
            if (!mixer.IsSounding(channel)) mixer.PlayOneShot(channel, effect, {}, 1);
        mixer.Mix(buffer.data(), 512);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["voices"] = static_cast<double>(mixer.ActiveVoiceCount());
}
BENCHMARK(BM_MixBuffer4Channels);

}  // namespace

BENCHMARK_MAIN();
