/*
 * Plays clips through the SDL output and judges the result by the samples that reached the disk
 * driver's file. A test opens the output, drives AudioChannels from its own thread while the
 * device thread mixes, and closes the output before it reads the file back. SetUp must name the
 * driver and the file in the environment before the output is opened, as SDL reads them then.
 * Where the device cannot be opened, the tests skip instead of failing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/assets/Asset.h"
#include "platform/audio/AudioChannel.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/sdl/SdlAudioOutput.h"

namespace quorin {
namespace {

// The real device backend on SDL's "disk" driver, which writes what it plays to a file in
// real time: what the mixer gave the device can be read back. No headless backend here: the
// device alone plays the mixer.
class SdlAudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        // The process id keeps test processes running side by side from writing into one another's
        // folder.
        folder_ = std::filesystem::temp_directory_path() / ("quorin-sdl-audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        played_ = folder_ / "played.raw";
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", played_.c_str(), 1);
    }
    void TearDown() override {
        Runtime::Reset();
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        // The outputs are locals of the test bodies, so they are already gone here, even after a
        // skip or a failed assertion.
        std::filesystem::remove_all(folder_);
    }

    // Reads the file as raw floats, both channels interleaved. A missing file gives an empty
    // result, and the division drops an incomplete sample at the end: 10 bytes make 2 samples.
    // Call it once the output is closed, so that the device is no longer writing.
    std::vector<float> PlayedSamples() const {
        std::ifstream file(played_, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

    // Polls because the clip ends on the device thread. The 10 second limit turns a stuck device
    // into a failed assertion rather than a hang.
    static bool WaitUntilSilent(const AudioChannel& channel) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (channel.IsPlaying()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    int RunFrames(int frames) { return runner_.RunFrames(frames); }

    std::filesystem::path folder_;
    std::filesystem::path played_;
    HeadlessRunner runner_;
};

TEST_F(SdlAudioOutputTest, TheDevicePlaysEveryFrameOfAOneShotOnce) {
    std::string error;
    auto output = SdlAudioOutput::Open(error);
    if (!output) GTEST_SKIP() << "no SDL disk audio here: " << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(output->Describe(), "SDL audio device (disk driver), 48000 Hz, 512-frame buffer");

    auto pcm = std::make_shared<PcmData>();
    // Two samples for each of 4800 frames, at 48000 frames a second. 0.25 is exact in binary
    // floating point, so the count below can compare with ==.
    pcm->samples.assign(2 * 4800, 0.25f);  // a tenth of a second
    SoundClip* clip = AssetStore::Adopt(std::make_unique<SoundClip>("click", std::move(pcm)));
    AudioChannel& channel = *SceneNode::Create("SFXManager_0")->AddComponent<AudioChannel>();
    channel.PlayOneShot(clip);
    EXPECT_TRUE(channel.IsPlaying());
    ASSERT_TRUE(WaitUntilSilent(channel)) << "the device thread plays the sound out in real time";
    // Closing the output comes before reading, so the count is not taken from a file still being
    // written.
    output.reset();

    auto samples = PlayedSamples();
    size_t sounding = 0, silent = 0;
    for (float sample : samples) {
        if (sample == 0.25f) ++sounding;
        if (sample == 0) ++silent;
    }
    // 9600 samples: a buffer played twice would raise the count and a lost one lower it. At 512
    // frames a buffer the clip fills 9.375 of them, so a partly filled buffer is covered too.
    EXPECT_EQ(sounding, 2u * 4800) << "every frame of the clip, each once";
    EXPECT_EQ(sounding + silent, samples.size()) << "nothing but the clip and silence";
}

// The window behind others: the device pauses, and a sound started before holds where it is
// (the mixer is not asked for anything) until the device plays again, then plays out whole.
TEST_F(SdlAudioOutputTest, APausedDeviceHoldsEverySoundWhereItIs) {
    std::string error;
    auto output = SdlAudioOutput::Open(error);
    if (!output) GTEST_SKIP() << "no SDL disk audio here: " << error;
    EXPECT_FALSE(output->Paused());
    auto pcm = std::make_shared<PcmData>();
    pcm->samples.assign(2 * 4800, 0.25f);  // a tenth of a second
    SoundClip* clip = AssetStore::Adopt(std::make_unique<SoundClip>("click", std::move(pcm)));
    AudioChannel& channel = *SceneNode::Create("SFXManager_0")->AddComponent<AudioChannel>();
    // The pause comes before the sound starts, so no buffer can take the beginning of the clip
    // first.
    output->SetPaused(true);
    EXPECT_TRUE(output->Paused());
    channel.PlayOneShot(clip);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(channel.IsPlaying()) << "three times the clip's length went by with the device paused";
    output->SetPaused(false);
    EXPECT_FALSE(output->Paused());
    ASSERT_TRUE(WaitUntilSilent(channel));
    output.reset();
    size_t sounding = 0;
    // Silence is left out of the count, since its length depends on timing.
    for (float sample : PlayedSamples()) sounding += sample == 0.25f ? 1 : 0;
    EXPECT_EQ(sounding, 2u * 4800) << "the clip played out whole after the pause, once";
}

TEST_F(SdlAudioOutputTest, TheFrameThreadCanDriveChannelsWhileTheDeviceMixes) {
    std::string error;
    // A smaller buffer makes the device ask the mixer more often, about every 5.3 ms at 48000 Hz,
    // so more mixing overlaps the calls below.
    auto output = SdlAudioOutput::Open(error, 256);
    if (!output) GTEST_SKIP() << "no SDL disk audio here: " << error;
    auto pcm = std::make_shared<PcmData>();
    pcm->samples.assign(2 * 480, 0.1f);
    SoundClip* clip = AssetStore::Adopt(std::make_unique<SoundClip>("pickup", std::move(pcm)));
    std::vector<AudioChannel*> channels;
    for (int i = 0; i < 4; ++i) channels.push_back(SceneNode::Create("SFXManager")->AddComponent<AudioChannel>());
    // Every operation of the channel, over and over, while the device thread mixes; the
    // sanitizer build watches for misuse of the shared state.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        // Channel and operation advance together, so their pairing repeats every 12 rounds:
        // channels 0 and 2 get the even cases, 1 and 3 the odd ones.
        AudioChannel& channel = *channels[round % 4];
        switch (round % 6) {
            case 0: channel.PlayOneShot(clip, 0.5f); break;
            case 1: channel.SetClip(clip), channel.SetLoop(true), channel.Play(); break;
            case 2: channel.Pause(); break;
            case 3: channel.UnPause(); break;
            case 4: channel.SetVolume(static_cast<float>(round % 10) / 10); break;
            case 5: channel.Stop(); break;
        }
        if (round % 50 == 0) RunFrames(1);
        // A short rest now and then keeps this loop from crowding out the device thread.
        if (round % 1000 == 999) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The clip goes while looping channels may still hold it and the device is still open, so the
    // silence checked next comes from releasing the clip, not from closing the output.
    DestroyImmediate(clip);
    for (AudioChannel* channel : channels) EXPECT_FALSE(channel->IsPlaying()) << "the released clip is silent";
    output.reset();
    // Timing decides which sounds overlap, so only the range can be checked. The assertion stops
    // at the first bad sample instead of reporting thousands.
    for (float sample : PlayedSamples()) ASSERT_LE(std::abs(sample), 1.0f);
}

}  // namespace
}  // namespace quorin
