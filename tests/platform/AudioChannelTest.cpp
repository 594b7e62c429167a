/*
 * Checks how long channel sounds last, what pausing and stopping do to them, and how loud they
 * are. Clips hold one constant level, so a single mixed sample is the sum of level times volume
 * over the sounding voices and shows which of them are heard. RunFrames moves the game and the
 * playback on together, while NextOutput and direct Mix calls pull from the same shared mixer and
 * so use up extra samples. Lengths are therefore counted in game frames, where one stray sample
 * seldom changes the result.
 */
#include <cmath>

#include "platform/assets/Asset.h"
#include "platform/audio/AudioChannel.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "support/AllocationCounter.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::WorldTest;

// Channels on scene nodes, played by the world's headless backend in virtual time at 1/60 s a
// frame (800 mixer frames a frame).
class AudioChannelTest : public WorldTest {
protected:
    // A clip of `frames` mixer frames holding `level` on both sides.
    static SoundClip* MakeClip(size_t frames, float level = 0.5f, std::string name = "click") {
        auto pcm = std::make_shared<PcmData>();
        // Samples are interleaved, one float per side, so the vector is longer than the frame
        // count by the number of channels.
        pcm->samples.assign(frames * MixFormat::kChannels, level);
        // The store takes ownership and the tests keep a plain pointer, which is valid until the
        // clip is destroyed.
        return AssetStore::Adopt(std::make_unique<SoundClip>(std::move(name), std::move(pcm)));
    }
    static SoundClip* MakeClipSeconds(double seconds, float level = 0.5f) {
        // Rounded rather than cut off, so a product that lands just below a whole number does not
        // lose a sample: 0.05 s gives 2400 mixer frames.
        return MakeClip(static_cast<size_t>(std::llround(seconds * MixFormat::kSampleRate)), level);
    }
    static AudioChannel& MakeChannel(const char* name = "SFXManager_0") {
        // The component belongs to its node, so the reference must not be used once that node has
        // been destroyed.
        return *SceneNode::Create(name)->AddComponent<AudioChannel>();
    }
    // The left side of the next mixed frame: the sum of what the channels play now. Moves
    // playback on by one mixer frame.
    static float NextOutput() {
        float frame[2];
        Mixer::Main().Mix(frame, 1);
        return frame[0];
    }
    // Frames run until the channel stops playing, up to `limit`.
    int FramesUntilSilent(const AudioChannel& channel, int limit = 1000) {
        // A frame is run before the first look, so a channel that was silent all along also gives
        // 1. Tests that expect a small count should check IsPlaying first. A result of -1 means
        // the sound outlasted the limit.
        for (int frames = 1; frames <= limit; ++frames) {
            RunFrames(1);
            if (!channel.IsPlaying()) return frames;
        }
        return -1;
    }
};

TEST_F(AudioChannelTest, AOneShotEndsInTheFrameItsLengthHasPlayed) {
    struct Case {
        const char* name;
        size_t frames;  // mixer frames
        int expected;   // game frames at 1/60 s
    };
    // The expected count is the length divided by 800, rounded up, because a sound ends in the
    // frame that uses its last sample: 801 needs a second frame for one sample, and 47999 / 800 is
    // just under 60.
    const Case cases[] = {
        {"half a second", 24000, 30},        {"a quarter second", 12000, 15}, {"exactly one frame", 800, 1},
        {"one sample over a frame", 801, 2}, {"a single sample", 1, 1},       {"one second less a sample", 47999, 60},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        AudioChannel& channel = MakeChannel();
        channel.PlayOneShot(MakeClip(each.frames), 1);
        EXPECT_TRUE(channel.IsPlaying()) << "a one-shot still sounding counts as playing";
        EXPECT_EQ(FramesUntilSilent(channel), each.expected);
        // Removes the node before the next case, so channels do not pile up in the shared mixer.
        DestroyImmediate(channel.Node());
    }
}

TEST_F(AudioChannelTest, SoundKeepsRealTimeWhateverTheGameTimeScale) {
    AudioChannel& channel = MakeChannel();
    FrameClock::SetTimeScale(0);
    channel.PlayOneShot(MakeClipSeconds(0.5), 1);
    EXPECT_EQ(FramesUntilSilent(channel), 30);
    // If sound followed the game's time scale, this half second would be over after 10 frames
    // instead of 30.
    FrameClock::SetTimeScale(3);
    channel.PlayOneShot(MakeClipSeconds(0.5), 1);
    EXPECT_EQ(FramesUntilSilent(channel), 30);
}

// Plays a one-shot from its start hook, as the game's behaviours do.
class StartJingle : public NodeBehaviour {
public:
    AudioChannel* channel = nullptr;
    SoundClip* clip = nullptr;
    uint64_t startedInFrame = 0;

protected:
    void OnStart() override {
        channel->PlayOneShot(clip);
        startedInFrame = FrameClock::FrameCount();
    }
};

TEST_F(AudioChannelTest, TheFrameASoundStartsInIsItsFirstFrameOfPlay) {
    AudioChannel& channel = MakeChannel();
    // OnStart runs in the first frame and not inside AddComponent, which leaves time to set the
    // two pointers it needs.
    auto* jingle = channel.Node()->AddComponent<StartJingle>();
    jingle->channel = &channel;
    jingle->clip = MakeClipSeconds(0.5);
    // The sound starts during frame 1 and that frame counts as played, so after 29 frames one of
    // its 30 is left.
    RunFrames(29);
    EXPECT_EQ(jingle->startedInFrame, 1u);
    EXPECT_TRUE(channel.IsPlaying());
    RunFrames(1);
    EXPECT_FALSE(channel.IsPlaying()) << "started in frame 1, heard through frame 30";
}

TEST_F(AudioChannelTest, AOneShotLeavesTheSetClipAlone) {
    AudioChannel& channel = MakeChannel("SoundManager");
    SoundClip* music = MakeClipSeconds(1, 0.25f);
    channel.SetClip(music);
    channel.SetLoop(true);
    channel.Play();
    RunFrames(10);
    channel.PlayOneShot(MakeClipSeconds(0.25, 0.5f), 1);
    EXPECT_EQ(channel.Clip(), Handle<SoundClip>(music));
    EXPECT_EQ(Mixer::Main().ActiveVoiceCount(), 2u);
    EXPECT_FLOAT_EQ(NextOutput(), 0.75f) << "the one-shot sounds over the music";
    // The one-shot is 12000 mixer frames long, or 15 game frames. The sample taken above leaves
    // 11999, which still need all 15.
    RunFrames(15);
    EXPECT_EQ(Mixer::Main().ActiveVoiceCount(), 1u) << "the one-shot has ended";
    EXPECT_TRUE(channel.IsPlaying()) << "the music goes on";
    EXPECT_FLOAT_EQ(NextOutput(), 0.25f);
}

TEST_F(AudioChannelTest, PauseHoldsTheSetClipAndOneShotsWhereTheyAre) {
    AudioChannel& channel = MakeChannel("SoundManager");
    channel.SetClip(MakeClipSeconds(1));
    channel.Play();
    RunFrames(10);
    channel.PlayOneShot(MakeClipSeconds(0.5), 1);
    RunFrames(5);  // music 15 frames in, one-shot 5

    channel.Pause();
    EXPECT_FALSE(channel.IsPlaying()) << "paused is not playing";
    EXPECT_TRUE(channel.IsPaused());
    EXPECT_EQ(NextOutput(), 0) << "held sounds are silent";
    // Longer than what either sound has left, 45 frames for the music and 25 for the one-shot, so
    // both would be gone if the pause did not hold them. Held voices still count as active.
    RunFrames(120);
    EXPECT_EQ(Mixer::Main().ActiveVoiceCount(), 2u) << "nothing moved on while paused";

    channel.UnPause();
    EXPECT_TRUE(channel.IsPlaying());
    EXPECT_FALSE(channel.IsPaused());
    // The mixed frame above moved both on by one mixer frame: each now ends one sample early,
    // still within the same game frame.
    RunFrames(25);
    EXPECT_EQ(Mixer::Main().ActiveVoiceCount(), 1u) << "the one-shot ended 25 frames after the pause";
    EXPECT_EQ(FramesUntilSilent(channel), 20) << "and the music 45 frames after it";
}

TEST_F(AudioChannelTest, PauseAndUnPauseOnlyActOnWhatPlays) {
    AudioChannel& channel = MakeChannel();
    SoundClip* clip = MakeClipSeconds(0.5);

    // A pause with no sound to hold is not remembered; otherwise the one-shot below would start
    // out held.
    channel.Pause();
    EXPECT_FALSE(channel.IsPaused()) << "nothing to hold";
    channel.PlayOneShot(clip);
    EXPECT_TRUE(channel.IsPlaying()) << "an earlier pause does not swallow later sounds";
    channel.Stop();

    channel.SetClip(clip);
    channel.Play();
    channel.Stop();
    // Stop dropped the voice altogether, so there is nothing for UnPause to continue.
    channel.UnPause();
    EXPECT_FALSE(channel.IsPlaying()) << "continue does not restart a stopped clip";

    channel.Play();
    channel.Pause();
    channel.PlayOneShot(clip);
    EXPECT_FALSE(channel.IsPlaying()) << "a one-shot on a paused channel waits with the rest";
    // Twice the clip's length passes while paused, yet the full 30 frames remain afterwards.
    RunFrames(60);
    channel.UnPause();
    EXPECT_EQ(FramesUntilSilent(channel), 30);

    channel.Play();
    channel.Pause();
    channel.Play();
    EXPECT_TRUE(channel.IsPlaying()) << "play ends a pause";
    EXPECT_FALSE(channel.IsPaused());
}

TEST_F(AudioChannelTest, APauseEndsWhenItsLastHeldSoundIsTakenAway) {
    AudioChannel& channel = MakeChannel("SoundManager");
    SoundClip* music = MakeClipSeconds(1);
    SoundClip* click = MakeClipSeconds(0.5);

    // The music toggle paused the track; another track is then set but not started.
    channel.SetClip(music);
    channel.Play();
    channel.Pause();
    // Setting a different clip drops the voice of the old one. That was the last sound held, so
    // the pause ends with it.
    channel.SetClip(MakeClipSeconds(1));
    EXPECT_FALSE(channel.IsPaused()) << "nothing is held any more";
    channel.PlayOneShot(click);
    EXPECT_TRUE(channel.IsPlaying()) << "a later sound is not swallowed by the old pause";
    EXPECT_EQ(FramesUntilSilent(channel), 30);

    // A held one-shot keeps the pause when the set clip goes.
    channel.SetClip(music);
    channel.Play();
    channel.PlayOneShot(click);
    channel.Pause();
    // Clearing the clip takes away the set clip's voice but not the one-shot, so the channel still
    // holds something and stays paused.
    channel.SetClip(nullptr);
    EXPECT_TRUE(channel.IsPaused());
    RunFrames(60);
    channel.UnPause();
    EXPECT_EQ(FramesUntilSilent(channel), 30) << "the one-shot was held, not lost";
}

TEST_F(AudioChannelTest, StopEndsTheSetClipTheOneShotsAndThePause) {
    AudioChannel& channel = MakeChannel();
    channel.SetClip(MakeClipSeconds(1));
    channel.SetLoop(true);
    channel.Play();
    channel.PlayOneShot(MakeClipSeconds(1));
    channel.PlayOneShot(MakeClipSeconds(1));
    channel.Pause();
    channel.Stop();
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_FALSE(channel.IsPaused());
    // The voices are gone from the mixer and not merely held, which IsPlaying alone could not tell
    // apart.
    EXPECT_EQ(Mixer::Main().ActiveVoiceCount(), 0u);
    channel.UnPause();
    EXPECT_FALSE(channel.IsPlaying());
}

TEST_F(AudioChannelTest, PlayStartsTheSetClipAgainFromItsBeginning) {
    AudioChannel& channel = MakeChannel();
    channel.SetClip(MakeClipSeconds(1));
    channel.Play();
    RunFrames(30);
    // The clip is half played here. Continuing it would leave 30 frames, so the 60 below show a
    // restart.
    channel.Play();
    EXPECT_EQ(FramesUntilSilent(channel), 60);

    SoundClip* other = MakeClipSeconds(0.5);
    channel.Play();
    channel.SetClip(other);
    EXPECT_FALSE(channel.IsPlaying()) << "another clip stops the old one";
    channel.Play();
    // Unlike a different clip, the same one leaves its running voice untouched, so code may set it
    // repeatedly without cutting the sound off.
    channel.SetClip(other);
    EXPECT_TRUE(channel.IsPlaying()) << "setting the same clip again changes nothing";
    EXPECT_EQ(FramesUntilSilent(channel), 30);

    channel.SetClip(nullptr);
    channel.Play();
    EXPECT_FALSE(channel.IsPlaying()) << "no clip, nothing to play";
}

TEST_F(AudioChannelTest, ALoopingClipGoesRoundUntilLoopingEnds) {
    AudioChannel& channel = MakeChannel("SoundManager");
    channel.SetClip(MakeClipSeconds(0.5));
    channel.SetLoop(true);
    channel.Play();
    RunFrames(40);  // round two, 10 frames in
    EXPECT_TRUE(channel.IsPlaying());
    // The change reaches the voice already playing. One round is 30 frames, so 40 frames in there
    // are 20 left of the second.
    channel.SetLoop(false);
    EXPECT_EQ(FramesUntilSilent(channel), 20) << "the round that plays is finished";
    EXPECT_FALSE(channel.Loop());
}

TEST_F(AudioChannelTest, VolumeIsKeptAsGivenAndPlayedWithinZeroToOne) {
    struct Case {
        float volume;
        float scale;
        float heard;  // from a clip at 0.5
    };
    // Volume and scale are each limited to 0 to 1 before they are multiplied. With 0.4 and 3 the
    // scale counts as 1 and 0.2 is heard; limiting the product 1.2 instead would give 0.5. A
    // volume that is not a number plays as silence.
    const Case cases[] = {{1, 1, 0.5f}, {0.4f, 1, 0.2f},    {1.7f, 1, 0.5f}, {-0.5f, 1, 0},
                          {NAN, 1, 0},  {0.4f, 0.5f, 0.1f}, {0.4f, 3, 0.2f}, {1, -1, 0}};
    for (const Case& each : cases) {
        SCOPED_TRACE("volume " + std::to_string(each.volume) + ", scale " + std::to_string(each.scale));
        AudioChannel& channel = MakeChannel();
        channel.SetVolume(each.volume);
        // NaN is unequal even to itself, so the plain comparison below would fail for it.
        if (std::isnan(each.volume)) {
            EXPECT_TRUE(std::isnan(channel.Volume()));
        } else {
            EXPECT_EQ(channel.Volume(), each.volume) << "the channel keeps what it was given";
        }
        channel.PlayOneShot(MakeClipSeconds(0.1), each.scale);
        EXPECT_FLOAT_EQ(NextOutput(), each.heard);
        DestroyImmediate(channel.Node());
    }

    AudioChannel& music = MakeChannel("SoundManager");
    music.SetClip(MakeClipSeconds(1));
    music.Play();
    music.PlayOneShot(MakeClipSeconds(1), 0.5f);
    // The one-shot keeps its own scale and the new volume multiplies it: 0.5 * 0.5 * 0.5 = 0.125,
    // next to 0.5 * 0.5 = 0.25 for the set clip.
    music.SetVolume(0.5f);
    EXPECT_FLOAT_EQ(NextOutput(), 0.375f) << "a new volume reaches what already plays: 0.25 + 0.125";
}

TEST_F(AudioChannelTest, AReleasedClipFallsSilentAtOnce) {
    SoundClip* music = MakeClipSeconds(2);
    // A weak pointer watches the samples without keeping them alive, so it expires when the clip
    // and the mixer have both dropped them.
    std::weak_ptr<const PcmData> samples = music->Pcm();
    AudioChannel& first = MakeChannel("SoundManager");
    AudioChannel& second = MakeChannel("SFXManager_0");
    first.SetClip(music);
    first.SetLoop(true);
    first.Play();
    second.PlayOneShot(music);
    second.PlayOneShot(MakeClipSeconds(0.5));
    RunFrames(3);

    // Taken while the clip still exists. Afterwards the plain pointer dangles, but the handle can
    // still be passed on and reads as absent.
    Handle<SoundClip> released = music;
    DestroyImmediate(music);
    EXPECT_FALSE(first.Clip()) << "the channel's clip reads as absent";
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_TRUE(second.IsPlaying()) << "the other one-shot goes on";
    EXPECT_FLOAT_EQ(NextOutput(), 0.5f) << "only the other one-shot is heard";
    first.Play();
    // A handle to a destroyed clip and a null clip are both ignored, so neither call starts a
    // voice.
    first.PlayOneShot(released);
    first.PlayOneShot(nullptr);
    EXPECT_FALSE(first.IsPlaying()) << "nothing left to play";
    EXPECT_TRUE(samples.expired()) << "once silent, its samples go";
    // Of its 30 frames 3 were run before the release. The single sample taken since then does not
    // shorten the count.
    EXPECT_EQ(FramesUntilSilent(second), 27);
}

TEST_F(AudioChannelTest, SamplesOutliveTheirClipUntilTheMixerLetsGo) {
    SoundClip* clip = MakeClipSeconds(0.1);
    std::weak_ptr<const PcmData> samples = clip->Pcm();
    AudioChannel& channel = MakeChannel();
    channel.PlayOneShot(clip);
    // The clip is 4800 mixer frames long, so it ends exactly with the sixth frame.
    RunFrames(6);
    EXPECT_FALSE(channel.IsPlaying());
    // This drops the clip's share of the samples. They can expire only if the mixer has already
    // given up the share held by the ended voice.
    DestroyImmediate(clip);
    EXPECT_TRUE(samples.expired()) << "the audio stage let go of the ended voice";

    // A clip freed by its owner rather than released stops too.
    auto owned = std::make_unique<SoundClip>(
        "loose", std::make_shared<PcmData>(PcmData{48000, 2, std::vector<float>(9600, 0.5f)}));
    channel.PlayOneShot(owned.get());
    EXPECT_TRUE(channel.IsPlaying());
    // This clip was never handed to the asset store, so the end of the object itself has to stop
    // its voice.
    owned.reset();
    EXPECT_FALSE(channel.IsPlaying());
}

TEST_F(AudioChannelTest, DestroyingTheNodeSilencesItsChannel) {
    // Counted first so that the checks compare against what was already open rather than assume
    // zero.
    const size_t openBefore = Mixer::Main().OpenChannelCount();
    AudioChannel& channel = MakeChannel();
    channel.SetClip(MakeClipSeconds(1));
    channel.SetLoop(true);
    channel.Play();
    EXPECT_EQ(Mixer::Main().OpenChannelCount(), openBefore + 1);
    // Destroy only queues the node, unlike DestroyImmediate, so the looping voice is still there
    // until a frame has been run.
    Destroy(channel.Node());
    EXPECT_EQ(Mixer::Main().ActiveVoiceCount(), 1u) << "a queued destruction plays on until the frame's end";
    RunFrames(1);
    EXPECT_EQ(Mixer::Main().ActiveVoiceCount(), 0u);
    EXPECT_EQ(Mixer::Main().OpenChannelCount(), openBefore);
    EXPECT_EQ(NextOutput(), 0);
}

TEST_F(AudioChannelTest, AClonedChannelCarriesTheSettingsNotThePlayback) {
    AudioChannel& original = MakeChannel("SoundManager");
    SoundClip* music = MakeClipSeconds(1);
    original.SetClip(music);
    original.SetLoop(true);
    original.SetVolume(0.3f);
    original.Play();
    original.PlayOneShot(MakeClipSeconds(1));

    SceneNode* clone = Instantiate(*original.Node());
    auto* copy = clone->GetComponent<AudioChannel>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Clip(), Handle<SoundClip>(music));
    EXPECT_TRUE(copy->Loop());
    EXPECT_EQ(copy->Volume(), 0.3f);
    EXPECT_FALSE(copy->IsPlaying());
    EXPECT_TRUE(original.IsPlaying());
    copy->Play();
    // Three voices at level 0.5 and volume 0.3 give 0.15 each: the original's music, its one-shot
    // and the copy's music.
    EXPECT_FLOAT_EQ(NextOutput(), 0.15f + 0.15f + 0.15f) << "the copy plays at its own volume, on its own";
    DestroyImmediate(clone);
    EXPECT_TRUE(original.IsPlaying());
}

TEST_F(AudioChannelTest, AWorldResetLeavesNothingSoundingAndAudioRunningOn) {
    const char* names[] = {"SoundManager", "SFXManager_0", "SFXManager_1", "SFXManager_2"};
    for (const char* name : names) {
        AudioChannel& channel = MakeChannel(name);
        channel.SetClip(MakeClipSeconds(1));
        channel.SetLoop(true);
        channel.Play();
        channel.PlayOneShot(MakeClipSeconds(1));
    }
    AudioChannel& kept = *SceneNode::Create("KeptChannel")->AddComponent<AudioChannel>();
    // Being kept across scene loads does not carry a node through a reset: its channel is closed
    // with the others below.
    kept.Node()->KeepAcrossSceneLoads();
    kept.PlayOneShot(MakeClipSeconds(1));
    // Four channels with a looping clip and a one-shot each make 8, and the kept channel adds one.
    EXPECT_EQ(Mixer::Main().ActiveVoiceCount(), 9u);

    // Destroys the channels made above, so their references must not be used after this; the test
    // goes on with a new one.
    Runtime::Reset();
    EXPECT_EQ(Mixer::Main().OpenChannelCount(), 0u);
    EXPECT_EQ(Mixer::Main().ActiveVoiceCount(), 0u);
    EXPECT_EQ(NextOutput(), 0);

    AudioChannel& fresh = MakeChannel();
    fresh.PlayOneShot(MakeClipSeconds(0.5));
    EXPECT_EQ(FramesUntilSilent(fresh), 30) << "the headless backend plays on in the new world";
}

TEST_F(AudioChannelTest, ASecondOutputIsWarnedAboutAndDoublesNothingOnceGone) {
    {
        // Set up before the second output, because the warning comes while that output is being
        // constructed.
        LogCapture log;
        // Lives just to the end of this block. If it stayed, two outputs would each take 800 mixer
        // frames per game frame and the half second below would end after 15 frames instead of 30.
        HeadlessAudio second;
        EXPECT_TRUE(
            log.Contains(LogLevel::Warning, "A second audio output plays the same mixer: sounds will end too soon"));
    }
    AudioChannel& channel = MakeChannel();
    channel.PlayOneShot(MakeClipSeconds(0.5));
    EXPECT_EQ(FramesUntilSilent(channel), 30);
}

TEST_F(AudioChannelTest, SteadyPlayAllocatesNothing) {
    std::vector<AudioChannel*> effects;
    for (const char* name : {"SFXManager_0", "SFXManager_1", "SFXManager_2"}) effects.push_back(&MakeChannel(name));
    AudioChannel& music = MakeChannel("SoundManager");
    SoundClip* click = MakeClipSeconds(0.05);
    music.SetClip(MakeClipSeconds(0.5));
    music.SetLoop(true);
    music.SetVolume(0.3f);
    music.Play();
    float buffer[2 * 512];
    auto play = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            for (AudioChannel* channel : effects) {
                // The first idle channel takes the click and the search stops, so at most one
                // effect starts per frame and the channels are used in turn as they fall free.
                if (!channel->IsPlaying()) {
                    channel->PlayOneShot(click, 1);
                    break;
                }
            }
            // Every seventh frame a one-shot joins the looping clip on the same channel, so that
            // channel carries more than one voice at a time.
            if (frame % 7 == 0) music.PlayOneShot(click, 0.5f);
            RunFrames(1);
            // This comes on top of the frame's own 800, so playback moves on 1312 mixer frames per
            // pass and a click of 2400 is used up in its second pass.
            Mixer::Main().Mix(buffer, 512);
        }
    };
    play(60);  // warm-up: every voice has been used once
    // Counting starts after the warm-up, so memory taken while setting up and on first use is left
    // out.
    testing::AllocationCounter counter;
    play(300);
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
}  // namespace quorin
