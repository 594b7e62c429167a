/*
 * Checks the sound manager: one looping music channel, a growing list of effect channels and a map
 * from keys to clips. Tests register clips built in memory or loaded from a folder or archive,
 * play them by key, and read the result from channel states, captured log entries or mixed
 * samples. Time advances by running frames, so a clip's length in frames shows which clip sounded
 * and from where. The fixture leaves Initialize to the tests, because one of them examines the
 * manager before it has channels.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/App.h"
#include "platform/assets/Asset.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/ResourceFolder.h"
#include "platform/audio/AudioChannel.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "sound/SoundManager.h"
#include "support/AllocationCounter.h"
#include "support/ArchiveBuilder.h"
#include "support/LogPrinting.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Start of the warning for a dropped effect, "no free effect source, cannot play effect:". The key
// asked for follows directly.
constexpr const char* kNoFreeChannel = "没有空闲的音效源，无法播放音效：";

// The sound manager in a fresh world whose sound plays in virtual time: at 1/60 s a frame, a
// clip of n/60 s sounds for exactly n frames.
class SoundManagerTest : public testing::WorldTest {
protected:
    // Stays valid through a scene load, since the manager is kept while its channels go with the
    // scene.
    SoundManager* sound = nullptr;

    void SetUp() override {
        WorldTest::SetUp();
        sound = SoundManager::Instance().get();
    }

    // A clip that sounds for `frames` game frames.
    static Handle<SoundClip> MakeClip(int frames, std::string name = "click") {
        auto pcm = std::make_shared<PcmData>();
        // A game frame takes 800 samples per channel, so 6 frames need 4800 of them, times the
        // channel count. The constant level of 0.25 lets the volume test work out the mixed output
        // exactly.
        pcm->samples.assign(static_cast<size_t>(frames) * 800 * MixFormat::kChannels, 0.25f);
        return AssetStore::Adopt(std::make_unique<SoundClip>(std::move(name), std::move(pcm)));
    }
    // The index must exist and its channel must still be alive, because the handle is
    // dereferenced. After a scene load the old indexes no longer qualify.
    AudioChannel& Sfx(size_t index) { return *sound->sfxSources.at(index); }
    // Gives the state of the whole list, so a comparison also catches an effect that started on a
    // wrong channel.
    std::vector<bool> SfxPlaying() {
        std::vector<bool> playing;
        for (const Handle<AudioChannel>& channel : sound->sfxSources) playing.push_back(channel->IsPlaying());
        return playing;
    }
    // Frames run until the channel falls silent, up to `limit` (-1 when it never does).
    int FramesUntilSilent(const AudioChannel& channel, int limit = 600) {
        // Runs a frame before looking, so the result is at least 1 and a clip of n frames gives n
        // when called right after it starts.
        for (int frames = 1; frames <= limit; ++frames) {
            RunFrames(1);
            if (!channel.IsPlaying()) return frames;
        }
        return -1;
    }
};

TEST_F(SoundManagerTest, InitializeMakesTheMusicAndEffectNodesInTheCurrentScene) {
    EXPECT_EQ(App::SoundMgr().get(), sound) << "the registry holds the manager";
    LogCapture log;
    sound->Initialize();
    EXPECT_THAT(log.Entries(), ElementsAre(LogCapture::Entry{LogLevel::Info, "init SoundManager"}));

    Scene& scene = SceneManager::ActiveScene();
    ASSERT_TRUE(sound->soundSource);
    SceneNode* music = sound->soundSource->Node();
    EXPECT_EQ(music, scene.FindRoot("SoundManager"));
    // The manager and its music channel live on separate nodes, which is why a scene load can take
    // one and leave the other.
    EXPECT_NE(music, sound->Node()) << "a node of its own beside the manager's";
    EXPECT_EQ(sound->Node()->ChildCount(), 0u);
    EXPECT_EQ(music->ComponentCount(), 1u);
    ASSERT_EQ(sound->sfxSources.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SceneNode* node = Sfx(i).Node();
        EXPECT_EQ(node, scene.FindRoot("SFXManager_" + std::to_string(i)));
        EXPECT_EQ(node->Parent(), nullptr);
        EXPECT_EQ(node->ComponentCount(), 1u);
    }

    // The channels belong to the scene: a scene load takes them, and a new Initialize appends.
    const std::vector<Handle<AudioChannel>> first = sound->sfxSources;
    SceneManager::RegisterBuilder("Next", [](Scene&) {});
    SceneManager::LoadScene("Next");
    // The checks on the old channels wait for this frame, which lets the scene load go through.
    RunFrames(1);
    EXPECT_FALSE(sound->soundSource);
    // A handle turns false once its object is gone, though it keeps its place in the list.
    for (const Handle<AudioChannel>& channel : first) EXPECT_FALSE(channel);
    EXPECT_EQ(SoundManager::Instance().get(), sound) << "the manager itself is kept";

    sound->Initialize();
    // Three dead handles and three live ones: the list is not cleared, so the new channels start
    // at index 3.
    ASSERT_EQ(sound->sfxSources.size(), 6u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), sound->sfxSources.begin())) << "appended behind";
    EXPECT_EQ(sound->soundSource->Node(), SceneManager::ActiveScene().FindRoot("SoundManager"));
    sound->AddAudioClip("click", MakeClip(6));
    sound->PlaySFX("click", 1);
    // Indexes 0 to 2 are dead, so the search for a free channel must skip them without touching
    // them and settle on 3.
    EXPECT_TRUE(Sfx(3).IsPlaying()) << "the gone channels are passed over";
}

// Here no scene load comes between, so the first set of channels stays alive and usable beside the
// second.
TEST_F(SoundManagerTest, ASecondInitializeReplacesTheMusicChannelAndAddsThreeEffectChannels) {
    sound->Initialize();
    const Handle<AudioChannel> firstMusic = sound->soundSource;
    const std::vector<Handle<AudioChannel>> firstEffects = sound->sfxSources;
    sound->Initialize();
    ASSERT_EQ(sound->sfxSources.size(), 6u);
    EXPECT_TRUE(std::equal(firstEffects.begin(), firstEffects.end(), sound->sfxSources.begin()));
    // Six different pointers with no null among them prove that the list holds six live channels
    // and repeats none.
    std::set<AudioChannel*> distinct;
    for (const Handle<AudioChannel>& channel : sound->sfxSources) distinct.insert(channel.get());
    EXPECT_EQ(distinct.size(), 6u);
    EXPECT_EQ(distinct.count(nullptr), 0u);
    EXPECT_NE(sound->soundSource, firstMusic);
    EXPECT_TRUE(firstMusic) << "the old music channel stays in the scene, no longer used";
    // Node names start again at 0 with each Initialize, so a name alone does not identify a
    // channel.
    EXPECT_EQ(Sfx(3).Node()->Name(), "SFXManager_0");
    EXPECT_EQ(Sfx(5).Node()->Name(), "SFXManager_2");
}

TEST_F(SoundManagerTest, AnEffectPlaysOnTheLowestChannelThatIsNotSounding) {
    // One row: the channels made busy beforehand and the one the effect must then take.
    struct Case {
        const char* label;
        std::vector<int> busy;
        int expected;
    };
    const Case cases[] = {
        {"all free", {}, 0},         {"only 1 busy", {1}, 0},     {"only 0 busy", {0}, 1},
        {"0 and 1 busy", {0, 1}, 2}, {"0 and 2 busy", {0, 2}, 1}, {"1 and 2 busy", {1, 2}, 0},
    };
    sound->Initialize();
    sound->AddAudioClip("pickup", MakeClip(6, "pickup"));
    // Busy channels cannot fall silent within a row, because no frames run here at all.
    const Handle<SoundClip> filler = MakeClip(30, "filler");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the previous row left sounding, so that the row's busy list is the full
        // starting state.
        for (const Handle<AudioChannel>& channel : sound->sfxSources) channel->Stop();
        for (int index : c.busy) Sfx(index).PlayOneShot(filler, 1);
        LogCapture log;
        sound->PlaySFX("pickup", 1);
        // Marks the busy channels plus the chosen one. With only 1 busy and 0 expected this gives
        // true, true, false.
        std::vector<bool> expected(3, false);
        for (int index : c.busy) expected[index] = true;
        expected[c.expected] = true;
        EXPECT_EQ(SfxPlaying(), expected);
        EXPECT_THAT(log.Entries(), IsEmpty());
    }
}

// The three lengths differ so that the channels can be told apart: channel 1 ends after 10 frames,
// while 0 and 2 go on to 60.
TEST_F(SoundManagerTest, AFourthEffectWhileThreeSoundIsDroppedWithAWarning) {
    sound->Initialize();
    sound->AddAudioClip("click", MakeClip(60, "click"));
    sound->AddAudioClip("pickup", MakeClip(10, "pickup"));
    sound->AddAudioClip("wink", MakeClip(3, "wink"));
    sound->PlaySFX("click", 1);
    sound->PlaySFX("pickup", 1);
    sound->PlaySFX("click", 1);
    ASSERT_EQ(SfxPlaying(), std::vector<bool>({true, true, true}));

    LogCapture log;
    sound->PlaySFX("wink", 1);
    EXPECT_THAT(log.Entries(), ElementsAre(LogCapture::Entry{LogLevel::Warning, std::string(kNoFreeChannel) + "wink"}));
    // Had the dropped 3-frame effect been queued here, the channel would sound for longer than 10
    // frames.
    EXPECT_EQ(FramesUntilSilent(Sfx(1)), 10) << "nothing was queued on the busy channels";

    // Channel 1 finished first, so the next effect goes there; nothing comes back of the dropped one.
    log.Clear();
    sound->PlaySFX("wink", 1);
    EXPECT_EQ(SfxPlaying(), std::vector<bool>({true, true, true}));
    EXPECT_THAT(log.Entries(), IsEmpty());
    EXPECT_EQ(FramesUntilSilent(Sfx(1)), 3);
    // Channels 0 and 2 have 47 of their 60 frames left after the 10 and 3 already run, so 60 more
    // end them and leave time for a retry to show.
    RunFrames(60);
    EXPECT_EQ(SfxPlaying(), std::vector<bool>({false, false, false})) << "the dropped sound was not retried";

    // Keys nobody registered stay silent, busy channels or not.
    sound->PlaySFX("click", 1);
    sound->PlaySFX("click", 1);
    sound->PlaySFX("click", 1);
    log.Clear();
    // The key is looked up before a channel is sought, so an unknown key gives no warning even
    // with three busy channels. "Click" shows that keys are case-sensitive.
    for (const char* key : {"eff2", "", "Click"}) sound->PlaySFX(key, 1);
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(SoundManagerTest, DisabledEffectsStaySilentWhileMusicPlays) {
    sound->Initialize();
    sound->AddAudioClip("click", MakeClip(6, "click"));
    sound->AddAudioClip("bgm", MakeClip(60, "dranceBgm"));
    LogCapture log;
    sound->DisableSFX();
    EXPECT_FALSE(sound->sfxEnabled);
    for (int i = 0; i < 4; ++i) sound->PlaySFX("click", 1);  // more than there are channels: still no warning
    EXPECT_EQ(SfxPlaying(), std::vector<bool>({false, false, false}));
    // The switch concerns effects alone, so music starts while they are disabled.
    sound->PlaySound("bgm", 0.3f);
    EXPECT_TRUE(sound->soundSource->IsPlaying());
    EXPECT_THAT(log.Entries(), IsEmpty());

    sound->EnableSFX();
    EXPECT_TRUE(sound->sfxEnabled);
    sound->PlaySFX("click", 1);
    // Enabling replays nothing that was asked for meanwhile; just the new effect sounds, on the
    // lowest channel.
    EXPECT_EQ(SfxPlaying(), std::vector<bool>({true, false, false}));
}

TEST_F(SoundManagerTest, TheFirstClipRegisteredUnderAKeyStays) {
    sound->Initialize();
    // Lengths of 6 and 20 frames reveal which of the two clips sounds under the shared key.
    const Handle<SoundClip> first = MakeClip(6, "click");
    const Handle<SoundClip> second = MakeClip(20, "click_loud");
    LogCapture log;
    sound->AddAudioClip("click", first);
    sound->AddAudioClip("click", second);
    EXPECT_THAT(log.Entries(), IsEmpty());
    ASSERT_EQ(sound->audioClips.size(), 1u);
    EXPECT_EQ(sound->audioClips.at("click"), first);

    sound->PlaySFX("click", 1);
    EXPECT_EQ(FramesUntilSilent(Sfx(0)), 6) << "the first clip sounded";
    // Music and effects draw on the same clip map, so the first registration holds for both.
    sound->PlaySound("click", 1);
    EXPECT_EQ(sound->soundSource->Clip(), first);
}

TEST_F(SoundManagerTest, MusicLoopsFromItsBeginningAndReplacesTheTrackBefore) {
    sound->Initialize();
    const Handle<SoundClip> bgm = MakeClip(6, "dranceBgm");
    const Handle<SoundClip> other = MakeClip(6, "other");
    sound->AddAudioClip("bgm", bgm);
    sound->PlaySound("bgm", 0.3f);
    AudioChannel& music = *sound->soundSource;
    EXPECT_EQ(music.Clip(), bgm);
    EXPECT_TRUE(music.Loop());
    EXPECT_FLOAT_EQ(music.Volume(), 0.3f);
    // Five times the track's length, which it can outlast only by looping.
    RunFrames(30);
    EXPECT_TRUE(music.IsPlaying()) << "a 6-frame track still plays after 30 frames";

    sound->PlayLoopingSound(other, 0.5f);
    EXPECT_EQ(music.Clip(), other);
    EXPECT_TRUE(music.Loop());
    EXPECT_FLOAT_EQ(music.Volume(), 0.5f);

    // From its beginning: with looping turned off the replaced track plays its whole length,
    // also when it replaces itself.
    RunFrames(4);
    sound->PlaySound("bgm", 0.3f);
    // Must follow PlaySound, which turns looping on again. Without it the track would never end
    // and its starting point could not be measured.
    music.SetLoop(false);
    // Had the position of the earlier track been kept after its 4 frames, silence would come after
    // 2 frames instead of 6.
    EXPECT_EQ(FramesUntilSilent(music), 6);
    sound->PlaySound("bgm", 0.3f);
    RunFrames(4);
    sound->PlaySound("bgm", 0.3f);
    music.SetLoop(false);
    EXPECT_EQ(FramesUntilSilent(music), 6) << "the same track starts again, not where it was";

    sound->PlaySound("bgm", 1);
    sound->StopSound();
    EXPECT_FALSE(music.IsPlaying());
    // Shows that the stop holds and looping does not bring the track back.
    RunFrames(2);
    EXPECT_FALSE(music.IsPlaying());
}

TEST_F(SoundManagerTest, SetVolumeClampsWhilePlaySoundPassesTheVolumeAsGiven) {
    struct Case {
        float given;
        float expected;
    };
    sound->Initialize();
    sound->AddAudioClip("bgm", MakeClip(60, "dranceBgm"));
    // Values below, above, inside and on both ends of the range 0 to 1: -0.5 becomes 0, 1.7
    // becomes 1, and 0.4 passes unchanged.
    for (Case c : {Case{-0.5f, 0}, Case{1.7f, 1}, Case{0.4f, 0.4f}, Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.given);
        sound->SetVolume(c.given);
        EXPECT_FLOAT_EQ(sound->soundSource->Volume(), c.expected);
    }
    // SetVolume reaches the music channel alone; the effect channels keep their volume of 1.
    for (const Handle<AudioChannel>& channel : sound->sfxSources) EXPECT_FLOAT_EQ(channel->Volume(), 1);

    // The play calls do no clamping, so 1.7 and -2 arrive on the channel as given.
    sound->PlaySound("bgm", 1.7f);
    EXPECT_FLOAT_EQ(sound->soundSource->Volume(), 1.7f);
    sound->PlayLoopingSound(sound->audioClips.at("bgm"), -2);
    EXPECT_FLOAT_EQ(sound->soundSource->Volume(), -2);
}

TEST_F(SoundManagerTest, EffectsAndMusicSoundAtTheVolumeAsked) {
    sound->Initialize();
    sound->AddAudioClip("click", MakeClip(6, "click"));  // samples at 0.25
    sound->AddAudioClip("bgm", MakeClip(60, "dranceBgm"));
    // Mixes a single sample frame and returns its first channel. The few calls below use up next
    // to nothing of the 4800 samples per channel in an effect, so no clip ends between them.
    auto nextOutput = [] {
        float frame[2];
        Mixer::Main().Mix(frame, 1);
        return frame[0];
    };
    // The expected outputs add up from samples of 0.25: 0.25 x 0.5 = 0.125, a full effect adds
    // 0.25 to make 0.375, and music at 0.3 adds 0.075 to make 0.45.
    sound->PlaySFX("click", 0.5f);
    EXPECT_FLOAT_EQ(nextOutput(), 0.125f) << "an effect at half volume";
    sound->PlaySFX("click", 1);
    EXPECT_FLOAT_EQ(nextOutput(), 0.375f) << "a second effect on its own channel, added";
    sound->PlaySound("bgm", 0.3f);
    EXPECT_FLOAT_EQ(nextOutput(), 0.45f) << "music at 0.3 under both";
    sound->SetVolume(0);
    EXPECT_FLOAT_EQ(nextOutput(), 0.375f) << "the music volume leaves the effects alone";
}

// The 30-frame track serves as a clock: 10 frames before the pause, none during it, 5 after
// resuming and the last 15 add up to its length.
TEST_F(SoundManagerTest, PauseAndResumeActOnlyInTheirStates) {
    sound->Initialize();
    sound->AddAudioClip("bgm", MakeClip(30, "dranceBgm"));
    sound->PlaySound("bgm", 0.3f);
    AudioChannel& music = *sound->soundSource;
    music.SetLoop(false);  // so where the track stands shows in when it ends
    RunFrames(10);

    sound->PauseSound();
    EXPECT_TRUE(music.IsPaused());
    EXPECT_FALSE(music.IsPlaying());
    // Pausing twice must not act as a toggle. The 50 frames that follow exceed what is left of the
    // track, so a running one would have ended.
    sound->PauseSound();
    RunFrames(50);
    EXPECT_TRUE(music.IsPaused());

    sound->ResumeSound();
    EXPECT_TRUE(music.IsPlaying());
    RunFrames(5);
    sound->ResumeSound();  // while it plays: not restarted
    EXPECT_EQ(FramesUntilSilent(music), 15) << "the track went on where it was paused";

    // Stopped music is neither paused nor brought back.
    sound->PauseSound();
    // The track has run out by now, so the pause just asked for found nothing playing and left no
    // state for ResumeSound to act on.
    EXPECT_FALSE(music.IsPaused());
    sound->ResumeSound();
    EXPECT_FALSE(music.IsPlaying());
    sound->StopSound();
    sound->PlaySound("bgm", 0.3f);
    EXPECT_TRUE(music.IsPlaying()) << "no earlier pause holds the new track";
}

// Without a music channel the music calls return quietly. An effect request warns about channels
// only after its key is found and effects are enabled, which the three PlaySFX calls show one
// condition at a time.
TEST_F(SoundManagerTest, BeforeInitializeOnlyARegisteredEffectIsReportedAsHavingNoChannel) {
    const Handle<SoundClip> bgm = MakeClip(6, "dranceBgm");
    sound->AddAudioClip("bgm", bgm);
    sound->AddAudioClip("click", MakeClip(6, "click"));
    LogCapture log;
    sound->PlaySound("bgm", 0.3f);
    sound->PlayLoopingSound(bgm, 0.3f);
    sound->StopSound();
    sound->SetVolume(0.5f);
    sound->PauseSound();
    sound->ResumeSound();
    sound->PlaySFX("eff2", 1);
    sound->DisableSFX();
    sound->PlaySFX("click", 1);
    sound->EnableSFX();
    RunFrames(1);
    EXPECT_THAT(log.Entries(), IsEmpty());
    // None of the calls creates a channel on demand; that is left to Initialize.
    EXPECT_FALSE(sound->soundSource);

    sound->PlaySFX("click", 1);
    EXPECT_THAT(log.Entries(),
                ElementsAre(LogCapture::Entry{LogLevel::Warning, std::string(kNoFreeChannel) + "click"}));
}

TEST_F(SoundManagerTest, AnUnloadedSoundKeepsItsKeyAndPlaysNoMore) {
    // The game's sounds come from the UI archive; sounds packed with the app from the
    // resource folder. Either is released.
    testing::TemporaryFolder scratch;
    const Bytes wav = testing::ArchiveBuilder::Wav(4800);  // 0.1 s
    // The scratch folder has to outlive the first load, because the same sound is read from it
    // again at the end.
    scratch.Write("Sounds/click.wav", std::string(wav.begin(), wav.end()));
    ResourceFolder folder(scratch.Path());
    std::string error;
    AssetArchive* archive =
        testing::ArchiveBuilder().Sound("dranceBgm", testing::ArchiveBuilder::Wav(48000)).Open(error);
    ASSERT_NE(archive, nullptr) << error;

    sound->Initialize();
    const Handle<SoundClip> click = folder.Load<SoundClip>("Sounds/click");
    const Handle<SoundClip> bgm = archive->Load<SoundClip>("dranceBgm");
    ASSERT_TRUE(click);
    ASSERT_TRUE(bgm);
    sound->AddAudioClip("click", click);
    sound->AddAudioClip("bgm", bgm);
    // The track is one second long and no frames run before the unload, so it is certain to be
    // sounding when its clip goes.
    sound->PlaySound("bgm", 0.3f);
    ASSERT_TRUE(sound->soundSource->IsPlaying());

    LogCapture log;
    // Releases the clip itself, so other handles to it turn false too, including the local ones
    // and those in the clip map.
    sound->UnloadSound(click);
    sound->UnloadSound(bgm);
    EXPECT_FALSE(click);
    EXPECT_FALSE(bgm);
    EXPECT_FALSE(sound->soundSource->IsPlaying()) << "released under the music channel";
    ASSERT_EQ(sound->audioClips.count("click"), 1u) << "the entry stays";
    EXPECT_FALSE(sound->audioClips.at("click"));

    // A key whose clip is gone behaves like an unknown one: no sound and no warning, although
    // channels are free.
    sound->PlaySFX("click", 1);
    sound->PlaySound("bgm", 0.3f);
    sound->UnloadSound(click);  // already gone
    // An empty handle is accepted and does nothing, just like one whose clip is already released.
    sound->UnloadSound({});
    EXPECT_EQ(SfxPlaying(), std::vector<bool>({false, false, false}));
    EXPECT_FALSE(sound->soundSource->IsPlaying());
    EXPECT_THAT(log.Entries(), IsEmpty());

    // A fresh registration cannot replace the dead entry: the first registered stays, though
    // both sources read their sound again when asked.
    const Handle<SoundClip> reloaded = archive->Load<SoundClip>("dranceBgm");
    EXPECT_TRUE(reloaded);
    EXPECT_TRUE(folder.Load<SoundClip>("Sounds/click"));
    sound->AddAudioClip("bgm", reloaded);
    // Registration goes by whether the key is present, not by whether its clip is alive, so the
    // dead entry still blocks the reloaded clip.
    EXPECT_FALSE(sound->audioClips.at("bgm"));
}

// Counts allocations around single PlaySFX calls, first for effects that start and then for
// effects that are dropped with a warning.
TEST_F(SoundManagerTest, StartingOrDroppingAnEffectAllocatesNothing) {
    sound->Initialize();
    sound->AddAudioClip("pickup", MakeClip(1, "pickup"));
    sound->AddAudioClip("wink", MakeClip(30, "wink"));
    sound->PlaySFX("pickup", 1);  // the first play may size the mixer's own storage
    // Two frames outlast the one-frame clip, so channel 0 is free again and the rounds below reuse
    // it.
    RunFrames(2);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(Sfx(0).IsPlaying());
        // Declared outside the block so that counting ends before the expectations run, as these
        // may allocate themselves.
        size_t allocations;
        {
            testing::AllocationCounter counter;
            sound->PlaySFX("pickup", 1);
            allocations = counter.Count();
        }
        EXPECT_TRUE(Sfx(0).IsPlaying());
        EXPECT_EQ(allocations, 0u);
        RunFrames(2);
    }

    // A sink that keeps nothing, as the default stderr log does. The count is static for the
    // capture-free sink, so it starts again at every run of the test.
    static int dropWarnings;
    // The test expects exactly 4, so a count left over from an earlier run in the same process
    // would break it.
    dropWarnings = 0;
    // Takes the place of LogCapture, which stores its entries and would add to the count. The text
    // is written out in full because joining prefix and key would build a string.
    const int sink = Log::AddSink([](LogLevel level, std::string_view text) {
        if (level == LogLevel::Warning && text == std::string_view("没有空闲的音效源，无法播放音效：wink"))
            ++dropWarnings;
    });
    // Fills the three channels with 30-frame clips. No frames run from here on, so they stay busy
    // and each later request is dropped.
    for (int i = 0; i < 3; ++i) sound->PlaySFX("wink", 1);
    sound->PlaySFX("wink", 1);  // the first drop sizes the warning's buffer
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        size_t allocations;
        {
            testing::AllocationCounter counter;
            sound->PlaySFX("wink", 1);
            allocations = counter.Count();
        }
        EXPECT_EQ(allocations, 0u);
    }
    // Removed before the last check, so the sink does not go on listening after this test.
    Log::RemoveSink(sink);
    // The drop that sized the buffer plus one in each of the three rounds; the three effects that
    // filled the channels gave no warning.
    EXPECT_EQ(dropWarnings, 4);
}

}  // namespace
}  // namespace quorin
