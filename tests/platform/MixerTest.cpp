/*
 * Drives a Mixer by hand with clips of a few frames whose samples are known, and compares the
 * mixed floats with sums worked out beforehand. Ramp clips show where in its clip a voice stands,
 * Level clips show which voices sound together. Playing hands the mixer shared samples, Mix and
 * Advance move the voices on, and ReleaseFinished lets go of the samples of ended ones. A mixer
 * keeps its positions between calls, so the numbers expected late in a test depend on the frames
 * taken earlier in it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/audio/SoundClip.h"
#include "support/AllocationCounter.h"

namespace quorin {
namespace {

// Samples that tell their own position: frame i holds i / 1000 on the left, -i / 1000 on the right.
std::shared_ptr<const PcmData> Ramp(size_t frames) {
    auto pcm = std::make_shared<PcmData>();
    for (size_t i = 0; i < frames; ++i) {
        // Left and right lie side by side, so frame 3 is samples 6 and 7: 0.003 and -0.003.
        pcm->samples.push_back(static_cast<float>(i) / 1000);
        pcm->samples.push_back(-static_cast<float>(i) / 1000);
    }
    return pcm;
}

// Both sides of a frame hold the same level, so a mixed value is a plain sum of levels. Level(0,
// x) gives a clip without samples.
std::shared_ptr<const PcmData> Level(size_t frames, float level) {
    auto pcm = std::make_shared<PcmData>();
    pcm->samples.assign(2 * frames, level);
    return pcm;
}

// Calls add up: a second one goes on where the first left the voices.
std::vector<float> MixFrames(Mixer& mixer, size_t frames) {
    std::vector<float> out(2 * frames, 123.0f);  // must be overwritten, not added to
    mixer.Mix(out.data(), frames);
    return out;
}

TEST(MixerTest, ALoopingVoiceWrapsAtItsLastSampleWithinABuffer) {
    Mixer mixer;
    auto channel = mixer.OpenChannel();
    mixer.SetLoop(channel, true);
    mixer.PlayMain(channel, Ramp(5), {});
    // Twelve frames take the ramp twice round and two frames into a third pass, so it wraps twice
    // within one call.
    auto out = MixFrames(mixer, 12);
    const float expected[] = {0, 0.001f, 0.002f, 0.003f, 0.004f, 0, 0.001f, 0.002f, 0.003f, 0.004f, 0, 0.001f};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(out[2 * i], expected[i]) << "frame " << i;
        EXPECT_FLOAT_EQ(out[2 * i + 1], -expected[i]) << "frame " << i;
    }
    EXPECT_TRUE(mixer.IsSounding(channel));

    // The voice stands at frame 2 here (12 mod 5). With the loop off it is not cut short: it plays
    // frames 2, 3 and 4, then ends, and the rest of the buffer is zero.
    mixer.SetLoop(channel, false);
    out = MixFrames(mixer, 6);
    const float last[] = {0.002f, 0.003f, 0.004f, 0, 0, 0};
    for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[2 * i], last[i]) << "frame " << i;
    EXPECT_FALSE(mixer.IsSounding(channel));
}

TEST(MixerTest, ChannelsAddUpAndTheSumIsLimited) {
    Mixer mixer;
    auto first = mixer.OpenChannel(), second = mixer.OpenChannel(), third = mixer.OpenChannel();
    mixer.PlayMain(first, Level(4, 0.25f), {});
    mixer.PlayOneShot(second, Level(4, 0.5f), {}, 1);
    // Two frames are taken here and one in each later call, so the four-frame clips started above
    // still sound in the 1.4 sum and end with it.
    auto out = MixFrames(mixer, 2);
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    mixer.PlayOneShot(third, Level(4, 0.75f), {}, 1);
    mixer.PlayOneShot(third, Level(4, -1), {}, 1);
    out = MixFrames(mixer, 1);
    EXPECT_FLOAT_EQ(out[0], 0.5f) << "0.25 + 0.5 + 0.75 - 1";
    mixer.PlayOneShot(first, Level(4, 0.9f), {}, 1);
    out = MixFrames(mixer, 1);
    EXPECT_FLOAT_EQ(out[0], Mixer::Limit(1.4f)) << "more than full scale is brought under it";
    EXPECT_LT(out[0], Mixer::kLimiterCeiling);
    // What still sounds is 0.75 - 1 on third and 0.9 on first, so the three new voices bring the
    // sum to -0.25 + 0.9 - 2.7 = -2.05.
    mixer.PlayOneShot(second, Level(4, -0.9f), {}, 1);
    mixer.PlayOneShot(second, Level(4, -0.9f), {}, 1);
    mixer.PlayOneShot(second, Level(4, -0.9f), {}, 1);
    out = MixFrames(mixer, 1);
    EXPECT_GE(out[0], -Mixer::kLimiterCeiling);
    EXPECT_LT(out[0], -Mixer::kLimiterCeiling + 0.01f) << "far below the ceiling, at it";
}

// Up to the knee a sum is heard as it is; above it, louder stays louder but never reaches the
// ceiling (-1.2 dBFS), and the curve has no step anywhere (a step is a click).
TEST(MixerTest, TheLimiterBendsLoudSumsSmoothlyUnderItsCeiling) {
    EXPECT_EQ(Mixer::Limit(Mixer::kLimiterKnee), Mixer::kLimiterKnee);
    EXPECT_LT(20 * std::log10(Mixer::kLimiterCeiling), -1.0f);
    EXPECT_EQ(Mixer::Limit(-0.5f), -0.5f);
    EXPECT_EQ(Mixer::Limit(0.0f), 0.0f);
    float previous = Mixer::Limit(-8);
    for (float sample = -8; sample <= 8; sample += 0.001f) {
        const float limited = Mixer::Limit(sample);
        ASSERT_LE(std::fabs(limited), Mixer::kLimiterCeiling) << sample;
        ASSERT_EQ(Mixer::Limit(-sample), -limited) << "both sides alike, at " << sample;
        ASSERT_GE(limited, previous) << "louder stays louder, at " << sample;
        // The input grows by 0.001 a step and the output may grow no faster; the extra 0.0001
        // leaves room for float rounding.
        ASSERT_LE(limited - previous, 0.0011f) << "no step, at " << sample;
        previous = limited;
    }
    EXPECT_GT(Mixer::Limit(1.0f), 0.85f) << "full scale stays loud";
}

TEST(MixerTest, MasterVolumeScalesEverythingAndZeroMutes) {
    Mixer mixer;
    auto channel = mixer.OpenChannel();
    mixer.SetVolume(channel, 0.5f);
    mixer.PlayMain(channel, Level(100, 0.8f), {});
    mixer.SetMasterVolume(0.5f);
    // Channel and master volume multiply: 0.8 x 0.5 x 0.5.
    EXPECT_FLOAT_EQ(MixFrames(mixer, 1)[0], 0.2f);
    mixer.SetMasterVolume(0);
    EXPECT_EQ(MixFrames(mixer, 1)[0], 0);
    EXPECT_TRUE(mixer.IsSounding(channel)) << "muted sound still plays on";
    // A volume above 1 is brought back to 1, so 0.8 x 0.5 x 1 comes out and not 1.6.
    mixer.SetMasterVolume(4);
    EXPECT_EQ(mixer.MasterVolume(), 1);
    EXPECT_FLOAT_EQ(MixFrames(mixer, 1)[0], 0.4f);
}

TEST(MixerTest, AFullChannelGivesTheOldestOneShotsPlaceToTheNewest) {
    Mixer mixer;
    auto channel = mixer.OpenChannel();
    for (size_t i = 0; i < Mixer::kOneShotsPerChannel; ++i) mixer.PlayOneShot(channel, Level(10, 0.01f), {}, 1);
    EXPECT_EQ(mixer.ActiveVoiceCount(), Mixer::kOneShotsPerChannel);
    // The old voices are quiet enough for the sum to tell who gave way: 7 x 0.01 + 0.5 = 0.57. Had
    // the newcomer been turned away, it would be 0.08.
    mixer.PlayOneShot(channel, Level(10, 0.5f), {}, 1);
    EXPECT_EQ(mixer.ActiveVoiceCount(), Mixer::kOneShotsPerChannel);
    EXPECT_FLOAT_EQ(MixFrames(mixer, 1)[0], 0.57f) << "seven old ones and the new one";

    // A silent file decodes to an empty clip: it plays nothing and so takes no one's place.
    mixer.PlayOneShot(channel, Level(0, 0.5f), {}, 1);
    mixer.PlayOneShot(channel, nullptr, {}, 1);
    EXPECT_EQ(mixer.ActiveVoiceCount(), Mixer::kOneShotsPerChannel);
    EXPECT_FLOAT_EQ(MixFrames(mixer, 1)[0], 0.57f) << "the same eight still sound";
}

TEST(MixerTest, VoicesOfOneClipAreCountedUntilTheyEnd) {
    Mixer mixer;
    // Voices are counted by the id given when they start, not by their samples: the two pickup
    // voices play separate PcmData.
    const ObjectId music{1, 1}, pickup{2, 1}, wink{3, 1};
    auto first = mixer.OpenChannel();
    auto second = mixer.OpenChannel();
    mixer.SetLoop(first, true);
    mixer.PlayMain(first, Level(4, 0.1f), music);
    mixer.PlayOneShot(first, Level(4, 0.1f), pickup, 1);
    mixer.PlayOneShot(second, Level(8, 0.1f), pickup, 1);
    mixer.PlayOneShot(second, Level(8, 0.1f), wink, 1);
    EXPECT_EQ(mixer.VoiceCountOf(music), 1u);
    EXPECT_EQ(mixer.VoiceCountOf(pickup), 2u) << "one on each channel";
    EXPECT_EQ(mixer.VoiceCountOf(wink), 1u);

    // Six frames end the four-frame pickup, leave two frames of the eight-frame clips and take the
    // music into its second pass.
    mixer.Advance(6);
    EXPECT_EQ(mixer.VoiceCountOf(pickup), 1u) << "the short one has ended";
    EXPECT_EQ(mixer.VoiceCountOf(music), 1u) << "a looping voice goes on";
    mixer.StopClip(wink);
    EXPECT_EQ(mixer.VoiceCountOf(wink), 0u);
}

TEST(MixerTest, AdvancingMovesVoicesOnExactlyAsMixingDoes) {
    Mixer mixed, advanced;
    for (Mixer* mixer : {&mixed, &advanced}) {
        auto channel = mixer->OpenChannel();
        mixer->SetLoop(channel, true);
        mixer->PlayMain(channel, Ramp(7), {});
        mixer->PlayOneShot(channel, Ramp(20), {}, 1);
    }
    // After 13 frames the loop stands at frame 6 of 7 and the one-shot at frame 13 of 20. The next
    // ten frames cross both the loop's wrap and the one-shot's end, which leaves one voice in each
    // mixer.
    MixFrames(mixed, 13);
    advanced.Advance(13);
    EXPECT_EQ(MixFrames(mixed, 10), MixFrames(advanced, 10));
    EXPECT_EQ(mixed.ActiveVoiceCount(), 1u);
    EXPECT_EQ(advanced.ActiveVoiceCount(), 1u);
}

TEST(MixerTest, AClosedChannelIsSilentAndItsPlaceIsReused) {
    Mixer mixer;
    auto channel = mixer.OpenChannel();
    mixer.PlayMain(channel, Level(100, 0.5f), {});
    mixer.CloseChannel(channel);
    EXPECT_EQ(MixFrames(mixer, 1)[0], 0);
    EXPECT_FALSE(mixer.IsSounding(channel));
    mixer.PlayMain(channel, Level(100, 0.5f), {});
    EXPECT_EQ(MixFrames(mixer, 1)[0], 0) << "a closed channel takes no sound";
    // The same value comes back, so a channel kept after closing would now reach the new owner's
    // sound.
    EXPECT_EQ(mixer.OpenChannel(), channel);
    EXPECT_FALSE(mixer.IsSounding(channel)) << "the reopened place starts empty";
    EXPECT_EQ(mixer.OpenChannelCount(), 1u);
}

TEST(MixerTest, EndedVoicesKeepTheirSamplesUntilReleased) {
    Mixer mixer;
    auto channel = mixer.OpenChannel();
    std::weak_ptr<const PcmData> samples;
    {
        auto pcm = Level(4, 0.5f);
        samples = pcm;
        // The move leaves the test without a share of its own; the weak pointer only watches what
        // the mixer holds.
        mixer.PlayOneShot(channel, std::move(pcm), {}, 1);
    }
    MixFrames(mixer, 8);
    EXPECT_FALSE(mixer.IsSounding(channel));
    EXPECT_FALSE(samples.expired()) << "the mixing thread never frees samples";
    mixer.ReleaseFinished();
    EXPECT_TRUE(samples.expired());
}

TEST(MixerTest, MixingAndStartingOneShotsAllocateNothing) {
    Mixer mixer;
    auto channel = mixer.OpenChannel();
    auto pcm = Level(300, 0.1f);
    std::vector<float> buffer(2 * 512);
    mixer.PlayOneShot(channel, pcm, {}, 1);
    testing::AllocationCounter counter;
    for (int i = 0; i < 100; ++i) {
        mixer.PlayOneShot(channel, pcm, {}, 1);
        // 512 frames outlast the 300-frame clip, so a voice starts, ends and is released in each
        // round. The test's own pcm keeps a share, so no release here is the last one.
        mixer.Mix(buffer.data(), 512);
        mixer.ReleaseFinished();
    }
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
}  // namespace quorin
