#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/Loudness.h"

namespace quorin {
namespace {

std::vector<float> Sine(double amplitude, double frequency, double seconds, int channels, int rate = 48000,
                        double phase = 0) {
    std::vector<float> samples;
    const size_t frames = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < frames; ++i) {
        const float value =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate + phase));
        for (int c = 0; c < channels; ++c) samples.push_back(value);
    }
    return samples;
}

// The reference of BS.1770: a 1 kHz sine at full scale on one channel reads -3.01 LUFS, on
// both 0; the K-weighting hardly touches 1 kHz, and the gates keep a steady tone whole.
TEST(LoudnessTest, ASineReadsAsTheStandardSays) {
    struct Case {
        double amplitude;
        int channels;
        int rate;
        double lufs;
    };
    const Case cases[] = {{1.0, 2, 48000, 0.0}, {0.1, 2, 48000, -20.0}, {0.1, 1, 48000, -23.01}, {0.1, 2, 44100, -20.0}};
    for (const Case& c : cases) {
        const std::vector<float> tone = Sine(c.amplitude, 1000, 5, c.channels, c.rate);
        const Loudness loudness = Loudness::Measure(tone.data(), tone.size() / c.channels, c.channels, c.rate);
        EXPECT_NEAR(loudness.integrated, c.lufs, 0.15) << c.amplitude << " on " << c.channels;
        EXPECT_NEAR(loudness.momentaryMax, c.lufs, 0.15);
        EXPECT_NEAR(loudness.shortTermMax, c.lufs, 0.15);
    }
}

// Loudness follows what sounds: a second of tone in nine of silence is quieter over 3 s than
// at its loudest 400 ms; silence reads as nothing.
TEST(LoudnessTest, ShortAndMomentaryWindowsAndTheGates) {
    std::vector<float> burst = Sine(0.5, 1000, 1, 2);
    burst.resize(burst.size() * 10, 0.0f);
    const Loudness loudness = Loudness::Measure(burst.data(), burst.size() / 2, 2, 48000);
    EXPECT_NEAR(loudness.momentaryMax, -6.02, 0.2);
    EXPECT_NEAR(loudness.shortTermMax, -6.02 - 10 * std::log10(3.0), 0.3);
    // The silence is gated away (over all ten seconds the tone would read -16); the blocks
    // that take in the tone's edges stay, a little quieter.
    EXPECT_NEAR(loudness.integrated, -6.5, 0.5);

    const std::vector<float> silence(48000 * 2, 0.0f);
    EXPECT_EQ(Loudness::Measure(silence.data(), 48000, 2, 48000).integrated, -200);
}

// A tone whose samples straddle its crests: the sample peak falls short, the true peak not.
TEST(LoudnessTest, TheTruePeakFindsTheCrestsBetweenSamples) {
    const std::vector<float> tone = Sine(0.8, 12000, 1, 1, 48000, std::numbers::pi / 4);
    double samplePeak = 0;
    for (float s : tone) samplePeak = std::max(samplePeak, static_cast<double>(std::fabs(s)));
    EXPECT_NEAR(samplePeak, 0.8 * std::sqrt(0.5), 0.01);
    const Loudness loudness = Loudness::Measure(tone.data(), tone.size(), 1, 48000);
    EXPECT_NEAR(loudness.truePeak, 0.8, 0.02);
    EXPECT_NEAR(loudness.TruePeakDb(), 20 * std::log10(0.8), 0.25);
}

}  // namespace
}  // namespace quorin
