// The synthesised sounds, decoded from the files the archive packs, as the game plays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/Loudness.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundClip.h"
#include "platform/storage/FileContents.h"

namespace quorin {
namespace {

std::unique_ptr<SoundClip> DecodeGenerated(const std::string& name) {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(FileContents::ReadBytes(QUORIN_CONTENT_STAGE_DIR "/sounds/" + name + ".ogg", bytes, error)) << error;
    std::unique_ptr<SoundClip> clip = SoundClip::Decode(bytes, name, error);
    EXPECT_NE(clip, nullptr) << error;
    return clip;
}

float Peak(const PcmData& pcm) {
    float peak = 0;
    for (float s : pcm.samples) peak = std::max(peak, std::abs(s));
    return peak;
}

// How far the step across a loop's seam, from its last frame to its first, is from the steps
// on either side of it: a continuous loop steps across the seam as it steps next to it; a click
// is a jump there. Per channel, the worst.
double SeamJump(const PcmData& pcm) {
    const size_t frames = pcm.Frames();
    const auto at = [&](size_t frame, int channel) {
        return static_cast<double>(
            pcm.samples[frame * static_cast<size_t>(pcm.channels) + static_cast<size_t>(channel)]);
    };
    double worst = 0;
    for (int c = 0; c < pcm.channels; ++c) {
        double across = at(0, c) - at(frames - 1, c);
        double before = at(frames - 1, c) - at(frames - 2, c);
        double after = at(1, c) - at(0, c);
        worst = std::max(worst, std::abs(across - (before + after) / 2));
    }
    return worst;
}

// A jump this small (-34 dBFS) is below the sound of the track around it.
constexpr double kSeamBound = 0.02;

struct OneShot {
    const char* name;
    double maxSeconds;
};

TEST(GeneratedSounds, EffectsAreShortAudibleAndNeverClip) {
    for (OneShot sound : {OneShot{"pickup", 0.5}, OneShot{"wink", 0.6}, OneShot{"click", 0.2}, OneShot{"eff2", 3.0}}) {
        SCOPED_TRACE(sound.name);
        std::unique_ptr<SoundClip> clip = DecodeGenerated(sound.name);
        ASSERT_NE(clip, nullptr);
        const PcmData& pcm = *clip->Pcm();
        EXPECT_GT(pcm.Seconds(), 0.05);
        EXPECT_LE(pcm.Seconds(), sound.maxSeconds);
        EXPECT_LT(Peak(pcm), 1.0f);
        EXPECT_GT(Peak(pcm), 0.25f);
        // A one-shot ends in silence, so stopping it mid-channel never clicks either.
        EXPECT_LT(std::abs(pcm.samples.back()), 0.01f);
    }
}

TEST(GeneratedSounds, MusicIsAWholeNumberOfBarsThatLoopsWithoutAClick) {
    std::unique_ptr<SoundClip> clip = DecodeGenerated("dranceBgm");
    ASSERT_NE(clip, nullptr);
    const PcmData& pcm = *clip->Pcm();
    EXPECT_GE(pcm.Seconds(), 30.0);
    EXPECT_LT(Peak(pcm), 1.0f);
    EXPECT_GT(Peak(pcm), 0.25f);

    std::string text;
    std::string error;
    ASSERT_TRUE(FileContents::ReadText(QUORIN_CONTENT_DIR "/sounds/dranceBgm.json", text, error)) << error;
    nlohmann::json recipe = nlohmann::json::parse(text);
    const double bpm = recipe["bpm"].get<double>();
    EXPECT_GE(bpm, 120);
    EXPECT_LE(bpm, 128);
    const double barSeconds = 4 * 60 / bpm;
    EXPECT_EQ(pcm.Frames(), static_cast<size_t>(std::llround(recipe["bars"].get<int>() * barSeconds * pcm.sampleRate)));
    EXPECT_LT(SeamJump(pcm), kSeamBound);
    // The music starts sounding at once rather than after a silent lead-in.
    float opening = 0;
    for (size_t i = 0; i < pcm.samples.size() / 100; ++i) opening = std::max(opening, std::abs(pcm.samples[i]));
    EXPECT_GT(opening, 0.1f);
}

Loudness LoudnessOf(const PcmData& pcm) {
    return Loudness::Measure(pcm.samples.data(), pcm.Frames(), pcm.channels, pcm.sampleRate);
}

// The game's mix: the music at about -18 LUFS as the game plays it (at volume 0.3), wide in
// stereo and a minute long, in parts; each effect at about -16 LUFS at its loudest (the click
// a little under), starting softly rather than with a click across the band; and the loudest
// moment the three effect channels can make over the music kept under -1 dBFS by the mixer.
TEST(GeneratedSounds, TheMixIsBalancedWideAndUnderItsCeiling) {
    std::unique_ptr<SoundClip> music = DecodeGenerated("dranceBgm");
    ASSERT_NE(music, nullptr);
    const PcmData& track = *music->Pcm();
    ASSERT_EQ(track.channels, 2);
    EXPECT_GE(track.Seconds(), 60.0) << "a player hears the loop a third as often as a 30 s one";
    constexpr double kMusicVolume = 0.3;  // as the main scene starts it
    const double played = LoudnessOf(track).integrated + 20 * std::log10(kMusicVolume);
    EXPECT_NEAR(played, -18.0, 1.5);
    // Width: the channels differ (a copy in both would correlate at 1), by enough to hear.
    double lr = 0, ll = 0, rr = 0;
    for (size_t i = 0; i < track.Frames(); ++i) {
        const double l = track.samples[2 * i];
        const double r = track.samples[2 * i + 1];
        lr += l * r, ll += l * l, rr += r * r;
    }
    const double correlation = lr / std::sqrt(ll * rr);
    EXPECT_LT(correlation, 0.95);
    EXPECT_GT(correlation, 0.5) << "still one track, not two";

    struct Effect {
        const char* name;
        double loudness;
    };
    double effectPeaks = 0;
    for (Effect effect : {Effect{"pickup", -16}, Effect{"wink", -16}, Effect{"click", -18}, Effect{"eff2", -15}}) {
        SCOPED_TRACE(effect.name);
        std::unique_ptr<SoundClip> clip = DecodeGenerated(effect.name);
        ASSERT_NE(clip, nullptr);
        const PcmData& pcm = *clip->Pcm();
        EXPECT_NEAR(LoudnessOf(pcm).momentaryMax, effect.loudness, 1.0);
        // The first millisecond rises from silence: no step, so no click.
        float start = 0;
        for (size_t i = 0; i < static_cast<size_t>(pcm.sampleRate / 1000) * pcm.channels; ++i)
            start = std::max(start, std::abs(pcm.samples[i]));
        EXPECT_LT(start, 0.05f);
        effectPeaks = std::max(effectPeaks, LoudnessOf(pcm).truePeak);
    }
    // Everything at its crest at once, the music and the three effect channels, through the
    // mixer's limiter: at -1 dBFS or under.
    const double worstSum = kMusicVolume * LoudnessOf(track).truePeak + 3 * effectPeaks;
    EXPECT_LE(20 * std::log10(Mixer::Limit(static_cast<float>(worstSum))), -1.0);
}

// The seam check itself: a sine cut after a whole number of cycles loops smoothly; the same
// sine cut a third of a cycle early jumps at the seam.
TEST(GeneratedSounds, SeamCheckTellsAClickFromASmoothLoop) {
    auto sine = [](double cycles) {
        PcmData pcm;
        pcm.channels = 1;
        const double samplesPerCycle = 480;
        for (size_t i = 0; i < static_cast<size_t>(cycles * samplesPerCycle); ++i)
            pcm.samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * i / samplesPerCycle)));
        return pcm;
    };
    EXPECT_LT(SeamJump(sine(100)), kSeamBound);
    EXPECT_GT(SeamJump(sine(100 - 1.0 / 3)), kSeamBound);
}

}  // namespace
}  // namespace quorin
