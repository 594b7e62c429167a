/*
 * Runs the scene behaviour that loads the UI archive and owns the top bar inside a headless main
 * scene, and checks what it leaves in the shared managers. The usual path is LoadGame, which
 * writes an archive, builds the scene and runs frames until loading is done; a test then presses a
 * button, raises an event or changes the level manager, and reads labels, audio channels, panels
 * and recorded ad requests. Tests about the loading itself build the scene by hand or listen for
 * "LoadAssetFinish" to see the state halfway. The managers are shared by the whole world, so
 * tables whose cases load the game call Restart before each one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "assets/ResManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "core/ResPath.h"
#include "gameplay/FirstScene.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "panels/PanelManager.h"
#include "platform/assets/AssetArchive.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/ui/UIEventSystem.h"
#include "pools/ObjectPool.h"
#include "sound/SoundManager.h"
#include "support/LogPrinting.h"
#include "tests/gameplay/MainSceneFixture.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using testing::EventProbe;
using testing::Info;
using ::testing::IsEmpty;
using ::testing::Key;
using testing::ListenTo;
using testing::MainSceneAssets;
using ::testing::UnorderedElementsAre;

// The accessors look their object up on each call, so they stay right after Restart has replaced
// the world. first() needs a built scene, and archive() needs a frame on which the archive has
// already arrived, since both dereference a handle.
class FirstSceneTest : public testing::MainSceneTest {
protected:
    FirstScene& first() { return *scene.firstScene; }
    static LevelManager& levels() { return *App::levelMgr(); }
    static SoundManager& sound() { return *App::SoundMgr(); }
    static AssetArchive& archive() { return *ResManager::Instance()->uiAssetsBundle; }

    // Gives 0 for a pool that does not exist as well as for an empty one; a test that must tell
    // them apart also looks in poolDictionary. The lookup uses find so that asking adds no entry.
    static size_t Queued(std::string_view poolKey) {
        auto& pools = App::objectPool()->poolDictionary;
        auto found = pools.find(poolKey);
        return found == pools.end() ? 0 : found->second.Count();
    }
    // Null until the panel pool has the panel, which makes it fit as the condition of
    // RunFramesUntil. A hidden panel is still returned, so visibility needs ActiveSelf as well.
    static SceneNode* Panel(std::string_view name) {
        auto& panels = App::PanelMgr()->panelDictionary;
        auto found = panels.find(name);
        return found == panels.end() ? nullptr : found->second.get();
    }
    // Lets the effects of earlier presses play out.
    void Quiet() {
        // ASSERT_TRUE leaves only this helper: if the effects never end, the failure is recorded
        // and the calling test goes on.
        ASSERT_TRUE(RunFramesUntil([] { return EffectsSounding() == 0; }));
    }
};

// The scene is built by hand here, not through LoadGame, so that three moments can be told apart:
// creation, the first frame, and the later frame that brings the archive.
TEST_F(FirstSceneTest, CreatedItFindsItsNodesAndAtStartStopsTheGameMakesTheChannelsAndAsksForTheArchive) {
    WriteUiArchive();
    // Set to the opposite of what the start must leave, so that the later check cannot pass on an
    // untouched flag. The old digit below serves the same end: the list must be replaced, not just
    // be present.
    App::GameMgr()->isGameStopped = false;
    ResManager::Instance()->numberSprites.emplace(1, sprites.Add("old digit", 20, 30));
    BuildScene();
    // No frame has run yet, so these lookups belong to creation and not to the start.
    EXPECT_EQ(first().layerTop.get(), scene.layerTop);
    EXPECT_EQ(first().musicTag.get(), scene.stopIcon);
    EXPECT_EQ(first().text_score.get(), scene.scoreText->GetComponent<TextLabel>());
    EXPECT_FALSE(first().isStopMusic);

    RunFrames(1);
    EXPECT_TRUE(App::GameMgr()->isGameStopped);
    EXPECT_EQ(levels().LayerTop.get(), scene.layerTop);
    EXPECT_EQ(first().resManager.get(), ResManager::Instance().get());
    ASSERT_TRUE(ResManager::Instance()->numberSprites.has_value());
    EXPECT_THAT(*ResManager::Instance()->numberSprites, IsEmpty()) << "a new empty list";
    EXPECT_TRUE(sound().soundSource);
    EXPECT_EQ(sound().sfxSources.size(), 3u);
    EXPECT_FALSE(ResManager::Instance()->uiAssetsBundle) << "the archive arrives on a later frame";

    ASSERT_TRUE(RunFramesUntil([] { return static_cast<bool>(ResManager::Instance()->uiAssetsBundle); }));
    EXPECT_EQ(App::ABMgr()->loadedAssetBundles.count("ui_assets"), 1u);
}

// After LoadGame everything is finished and the order can no longer be seen, so the listener takes
// a snapshot in the middle of the load. What is set in the snapshot came before the event; what is
// still empty there, the sounds and the music, came after it.
TEST_F(FirstSceneTest, TheArchiveStartsTheLevelThenFillsTheNumberPoolThenRegistersTheSoundsAndStartsTheMusic) {
    std::vector<std::string> order;
    struct AtLoadAssetFinish {
        uint64_t frame = 0;
        float targetScore = 0;
        bool poolReady = false;
        size_t numbersQueued = 0;
        size_t soundsRegistered = 0;
        bool musicPlaying = false;
    } seen;
    ListenTo("UpdateUI", [&](const EventArgs&) { order.push_back("UpdateUI"); });
    EventProbe* finish = ListenTo("LoadAssetFinish", [&](const EventArgs& args) {
        order.push_back("LoadAssetFinish");
        EXPECT_THAT(args, IsEmpty());
        // Kept to compare with the frame count once LoadGame returns: equal counts mean that no
        // step was put off to a later frame.
        seen.frame = FrameClock::FrameCount();
        seen.targetScore = levels().targetScore;
        seen.poolReady = App::objectPool()->IsInitialized(ResManager::Instance()->numberPrefab);
        seen.numbersQueued = Queued("Numbers");
        seen.soundsRegistered = sound().audioClips.size();
        seen.musicPlaying = sound().soundSource->IsPlaying();
    });
    ASSERT_TRUE(LoadGame());

    EXPECT_EQ(finish->heard, 1);
    // ElementsAre takes the whole list, so this also proves that the load announces the score once
    // and finishes once.
    EXPECT_THAT(order, ElementsAre("UpdateUI", "LoadAssetFinish")) << "the level is loaded first";
    EXPECT_EQ(seen.targetScore, 30) << "level 0 loads the first row";
    EXPECT_TRUE(seen.poolReady);
    EXPECT_EQ(seen.numbersQueued, 10u);
    EXPECT_EQ(seen.soundsRegistered, 0u) << "the sounds come after the event";
    EXPECT_FALSE(seen.musicPlaying);

    // All of it in the frame the archive arrived.
    EXPECT_EQ(FrameClock::FrameCount(), seen.frame);
    EXPECT_EQ(levels().currentLevel, 1);
    // A template from the archive, not a scene node, stands behind the prefab; the scene's own
    // handle must name the same one.
    EXPECT_EQ(ResManager::Instance()->numberPrefab.Template(), archive().Load<NodeTemplate>("Numbers"));
    EXPECT_EQ(first().numberPrefab, ResManager::Instance()->numberPrefab);
    EXPECT_THAT(sound().audioClips,
                UnorderedElementsAre(Key("bgm"), Key("pickup"), Key("wink"), Key("click"), Key("eff2")));
    // Key and asset name agree except for the music, which is registered as "bgm" but stored as
    // "dranceBgm".
    const std::pair<const char*, const char*> registered[] = {
        {"bgm", "dranceBgm"}, {"pickup", "pickup"}, {"wink", "wink"}, {"click", "click"}, {"eff2", "eff2"}};
    for (const auto& [key, asset] : registered) {
        EXPECT_EQ(sound().audioClips.at(key).get(), archive().Load<SoundClip>(asset)) << key;
    }
    AudioChannel& music = *sound().soundSource;
    EXPECT_EQ(music.Clip().get(), archive().Load<SoundClip>("dranceBgm"));
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_TRUE(music.Loop());
    EXPECT_FLOAT_EQ(music.Volume(), 0.3f);
    ASSERT_TRUE(ResManager::Instance()->numberSprites.has_value());
    ASSERT_EQ(ResManager::Instance()->numberSprites->size(), 10u);
    for (int digit = 0; digit < 10; ++digit) {
        EXPECT_EQ((*ResManager::Instance()->numberSprites)[digit].get(),
                  archive().Load<SpriteAsset>("game" + std::to_string(digit)));
    }
    EXPECT_EQ(scene.scoreText->GetComponent<TextLabel>()->text, "0");

    // The loading panel comes up under the top layer once the panel pool has it.
    ASSERT_TRUE(RunFramesUntil([] { return Panel("PanelLoad") != nullptr; }));
    EXPECT_EQ(Panel("PanelLoad")->Parent(), scene.layerTop);
    EXPECT_TRUE(Panel("PanelLoad")->ActiveSelf());
    EXPECT_TRUE(App::GameMgr()->isGameStopped) << "play waits for the loading panel";
}

// The event is left out in one case only: when the pool was ready before the archive came. A
// missing number template does not hold it back, so listeners still hear that loading is over,
// just with no numbers queued.
TEST_F(FirstSceneTest, LoadAssetFinishFollowsTheNumberPool) {
    struct Case {
        const char* label;
        bool withNumbers;
        // Prepares the number template (and its pool) before the archive arrives.
        std::function<void()> arrange;
        int expectHeard;
        size_t expectQueued;
        // Whether the prefab ends up with an archive template behind it. A scene node set
        // beforehand is kept, so Template() stays null there even though the archive has a
        // template of its own.
        bool expectFromArchive;
    };
    const Case cases[] = {
        {"a fresh start", true, [] {}, 1, 10, true},
        {"the template is known, without a pool", true,
         [] { ResManager::Instance()->numberPrefab = SceneNode::Create("Numbers"); }, 1, 10, false},
        {"the pool is set up already", true,
         [] {
             SceneNode* model = SceneNode::Create("Numbers");
             ResManager::Instance()->numberPrefab = model;
             App::objectPool()->Initialize(model, 3);
         },
         0, 3, false},
        {"no number template in the archive", false, [] {}, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        // Must come after Restart, which would throw the prepared prefab away, and before
        // LoadGame, which reads it.
        c.arrange();
        EventProbe* finish = ListenTo("LoadAssetFinish");
        MainSceneAssets assets;
        if (!c.withNumbers) assets.numbers.clear();
        LogCapture log;
        ASSERT_TRUE(LoadGame(assets));

        EXPECT_EQ(finish->heard, c.expectHeard);
        EXPECT_EQ(Queued("Numbers"), c.expectQueued);
        // Queued gives 0 for a missing pool too, so the entry is counted here: without a template
        // no pool may be made at all. A pool made earlier with 3 objects keeps its 3 and is not
        // filled up to 10.
        EXPECT_EQ(App::objectPool()->poolDictionary.count("Numbers"), c.expectQueued > 0 ? 1u : 0u);
        EXPECT_EQ(ResManager::Instance()->numberPrefab.Template() != nullptr, c.expectFromArchive);
        EXPECT_EQ(first().numberPrefab, ResManager::Instance()->numberPrefab);
        // The level, the sounds and the digits load whatever the pool did.
        EXPECT_EQ(levels().targetScore, 30);
        EXPECT_EQ(sound().audioClips.size(), 5u);
        EXPECT_TRUE(sound().soundSource->IsPlaying());
        EXPECT_EQ(ResManager::Instance()->numberSprites->size(), 10u);
        // Without a template the pool must be passed over, not set up with a null prefab, which
        // would log this error.
        EXPECT_FALSE(log.Contains(LogLevel::Error, "Cannot initialize object pool, prefab is null."));
    }
}

TEST_F(FirstSceneTest, ASoundMissingFromTheArchiveStaysUnregisteredAndTheOthersLoad) {
    MainSceneAssets assets;
    assets.sounds.erase("wink");
    assets.sounds.erase("dranceBgm");
    LogCapture log;
    ASSERT_TRUE(LoadGame(assets));
    // The order is that of loading, not of the erasing above: the music is asked for before the
    // wink.
    EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre("Failed to load resource: dranceBgm from AssetBundle.",
                                                        "Failed to load resource: wink from AssetBundle."));
    EXPECT_THAT(sound().audioClips, UnorderedElementsAre(Key("pickup"), Key("click"), Key("eff2")));
    EXPECT_FALSE(sound().soundSource->IsPlaying()) << "no music without its track";
    EXPECT_EQ(ResManager::Instance()->numberSprites->size(), 10u) << "the digits still load";
}

// No archive is written, so BuildScene stands in for LoadGame, which expects the load to succeed.
TEST_F(FirstSceneTest, WithoutTheArchiveTheGameStaysStoppedWithNothingLoaded) {
    EventProbe* finish = ListenTo("LoadAssetFinish");
    LogCapture log;
    BuildScene();
    ASSERT_TRUE(RunFramesUntil([&] { return !log.Lines(LogLevel::Error).empty(); }));
    // A few frames beyond the first error, so that a level, panel or sound started late by mistake
    // would show in the checks below.
    RunFrames(5);

    const std::string cannot =
        "Quorin Dance cannot be played: its UI archive (AssetBundles/ui_assets in the data folder) did not load; the "
        "lines above say why.";
    // The loader's own error has to come first, because the closing message points to the lines
    // above it. The same message is kept in cannotBePlayed.
    EXPECT_THAT(log.Lines(LogLevel::Error),
                ElementsAre(::testing::StartsWith("Failed to load AssetBundle from URL: "), cannot));
    EXPECT_EQ(App::GameMgr()->cannotBePlayed, cannot);
    EXPECT_TRUE(App::GameMgr()->isGameStopped);
    EXPECT_FALSE(ResManager::Instance()->uiAssetsBundle);
    EXPECT_FALSE(levels().levelConfig.has_value()) << "no level was initialised";
    EXPECT_THAT(App::PanelMgr()->panelDictionary, IsEmpty());
    EXPECT_EQ(finish->heard, 0);
    EXPECT_FALSE(ResManager::Instance()->numberPrefab);
    EXPECT_THAT(sound().audioClips, IsEmpty());
    EXPECT_FALSE(sound().soundSource->IsPlaying());
    EXPECT_THAT(*ResManager::Instance()->numberSprites, IsEmpty());
}

// Switching off pauses the channel and does not stop it, so the second press resumes the same
// clip.
TEST_F(FirstSceneTest, TheMusicButtonPausesAndResumesTheMusicAndShowsTheIconWhileOff) {
    ASSERT_TRUE(LoadGame());
    AudioChannel& music = *sound().soundSource;
    ASSERT_TRUE(music.IsPlaying());

    ASSERT_TRUE(Press("btn_music"));
    EXPECT_TRUE(first().isStopMusic);
    EXPECT_TRUE(scene.stopIcon->ActiveSelf());
    EXPECT_TRUE(music.IsPaused());
    EXPECT_EQ(EffectsSounding(), 1) << "the click";
    RunFrames(1);

    ASSERT_TRUE(Press("btn_music"));
    EXPECT_FALSE(first().isStopMusic);
    EXPECT_FALSE(scene.stopIcon->ActiveSelf());
    EXPECT_FALSE(music.IsPaused());
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_EQ(music.Clip().get(), archive().Load<SoundClip>("dranceBgm")) << "the same track goes on";
    // The first click is still sounding one frame later, so the count adds up to 2.
    EXPECT_EQ(EffectsSounding(), 2) << "a click for each press";
}

// The pause depends on the icon being there: without it the flag says off while the channel keeps
// playing.
TEST_F(FirstSceneTest, WithoutTheMusicIconTheButtonOnlyFlipsTheFlag) {
    ASSERT_TRUE(LoadGame());
    DestroyImmediate(scene.stopIcon);
    ASSERT_TRUE(Press("btn_music"));
    EXPECT_TRUE(first().isStopMusic);
    EXPECT_TRUE(sound().soundSource->IsPlaying()) << "the music plays on";
}

// Both presses click, but only the first sends a request. isReward is still set afterwards; the
// "StartGame" event clears it.
TEST_F(FirstSceneTest, TwoPressesOfTheAdButtonAskForOneRewardedVideo) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(Press("btn_ads"));
    ASSERT_TRUE(Press("btn_ads"));
    EXPECT_THAT(ads->calls, ElementsAre("ShowRewardVideoAds"));
    EXPECT_TRUE(App::GameMgr()->isReward);
    EXPECT_EQ(EffectsSounding(), 2);
}

TEST_F(FirstSceneTest, TheStopButtonMayShowAnInterstitialAndThenLoadsTheLevelAgain) {
    // Seeds whose first draw of [0, 6) asks for an interstitial and one whose draw does not.
    int showingSeed = -1;
    int quietSeed = -1;
    // Seeds are searched for, not written down, so the test does not rest on the generator's
    // sequence. Three of the six draws, 0 to 2, ask for an ad. A seed of a kind already found
    // overwrites the earlier one: if 1 and 2 both ask, showingSeed ends as 2 and the search goes
    // on for a quiet one.
    for (int seed = 1; seed < 100 && (showingSeed < 0 || quietSeed < 0); ++seed) {
        Random::SetSeed(seed);
        (Random::Range(0, 6) <= 2 ? showingSeed : quietSeed) = seed;
    }
    ASSERT_GE(showingSeed, 0);
    ASSERT_GE(quietSeed, 0);

    struct Case {
        const char* label;
        int seed;
        bool afterWin;
        std::vector<std::string> expectRequests;
        float expectTarget;
    };
    const Case cases[] = {
        {"an interstitial", showingSeed, false, {"ShowInterstitialAds"}, 30},
        {"no interstitial", quietSeed, false, {}, 30},
        {"after a win: the next level", quietSeed, true, {}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        ASSERT_TRUE(LoadGame());
        // The first target is 30, so 30 points win the level and move currentLevel to 2, whose
        // target is 60. The other cases score 12, short of the target, so that the reset to 0 can
        // be seen.
        if (c.afterWin) {
            StartLevel();
            levels().AddScore(30);
            ASSERT_EQ(levels().currentLevel, 2);
        } else {
            levels().AddScore(12);
        }
        // Drops requests made on the way here, so that only those of the press are compared.
        ads->calls.clear();
        // Starts at a count no case expects, so the check below fails if the reload never
        // announces itself. The listener is added after the scoring above and so hears only what
        // follows.
        size_t requestsAtReload = 99;
        ListenTo("UpdateUI", [&](const EventArgs&) { requestsAtReload = ads->calls.size(); });
        // Set right before the press: a draw made in between would use up the one the seed was
        // chosen for.
        Random::SetSeed(c.seed);
        ASSERT_TRUE(Press("btn_stop"));

        EXPECT_EQ(ads->calls, c.expectRequests);
        EXPECT_EQ(requestsAtReload, c.expectRequests.size()) << "the ad is asked for before the level loads";
        EXPECT_EQ(levels().currentScore, 0);
        EXPECT_EQ(levels().targetScore, c.expectTarget);
        EXPECT_EQ(scene.scoreText->GetComponent<TextLabel>()->text, "0");
    }
}

// The handler decides by the event system's selection, so the test sets that by hand and calls the
// method directly, which also allows a click with nothing selected. The 12 points are there to
// show a reload, which would clear them.
TEST_F(FirstSceneTest, OtherControlsAndNoSelectionOnlyClick) {
    ASSERT_TRUE(LoadGame());
    levels().AddScore(12);
    UIEventSystem& ui = *UIEventSystem::Current();
    struct Case {
        const char* label;
        SceneNode* selected;
    };
    const Case cases[] = {
        {"nothing selected", nullptr},
        {"the score panel", scene.scoreText->Parent()},
        {"a direction button", scene.layerMid->Find("btn_up")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clicks of the case before would otherwise still be counted with this one.
        Quiet();
        ui.SetSelected(c.selected);
        LogCapture log;
        ASSERT_TRUE(BehaviourRegistry::Call(first(), "OnBtnClick"));
        EXPECT_EQ(EffectsSounding(), 1) << "the click";
        EXPECT_THAT(ads->calls, IsEmpty());
        EXPECT_FALSE(first().isStopMusic);
        EXPECT_FALSE(App::GameMgr()->isReward);
        EXPECT_EQ(levels().currentScore, 12) << "the level was not loaded again";
        EXPECT_THAT(log.Entries(), IsEmpty());
    }
}

TEST_F(FirstSceneTest, TheScoreLabelShowsTheLevelsScoreInTheGeneralFormat) {
    ASSERT_TRUE(LoadGame());
    TextLabel& label = *scene.scoreText->GetComponent<TextLabel>();
    // Whole scores carry no decimals. 1234567 lies below 2^24, so a float holds it exactly, and
    // the label must write all seven digits and no exponent.
    const std::pair<float, const char*> cases[] = {{36, "36"}, {36.5f, "36.5"}, {0, "0"}, {1234567, "1234567"}};
    for (const auto& [score, shown] : cases) {
        levels().currentScore = score;
        // The arguments are not read: the label follows the level manager.
        App::EventMgr()->TriggerEvent("UpdateUI", EventArgs{9, 99.0f, 1.0f});
        EXPECT_EQ(label.text, shown);
    }
    // Clears the 1234567 left by the last case. AddScore raises "UpdateUI" itself, so no event is
    // triggered here.
    levels().currentScore = 0;
    levels().AddScore(6);
    EXPECT_EQ(label.text, "6");

    // Without its label the top bar shows nothing and says nothing.
    DestroyImmediate(scene.scoreText);
    LogCapture log;
    levels().AddScore(6);
    EXPECT_THAT(log.Entries(), IsEmpty());
}

// The top bar tells the level and how far its target is: "Level N" and a bar under the score
// filled to score / target, following every announcement.
TEST_F(FirstSceneTest, TheTopBarShowsTheLevelAndTheShareOfTheTargetScored) {
    ASSERT_TRUE(LoadGame());
    EXPECT_EQ(first().text_level.get(), scene.levelText->GetComponent<TextLabel>());
    EXPECT_EQ(first().progressBar.get(), scene.progressBar->GetComponent<ImageView>());
    TextLabel& level = *scene.levelText->GetComponent<TextLabel>();
    ImageView& bar = *scene.progressBar->GetComponent<ImageView>();
    EXPECT_EQ(level.text, "Level 1") << "the first level is announced as it loads";
    EXPECT_EQ(bar.fillFraction, 0);

    struct Case {
        int level;
        float score;
        float target;
        const char* shown;
        float fill;
    };
    // The edges of the fill: 6 / 30 gives 0.2, 200 / 96 is cut to 1, and a target of 0 gives an
    // empty bar instead of a division by zero. Level 0 shows no text at all.
    const Case cases[] = {
        {1, 6, 30, "Level 1", 0.2f},   {1, 30, 30, "Level 1", 1},      {12, 48, 96, "Level 12", 0.5f},
        {12, 200, 96, "Level 12", 1},  {3, 10, 0, "Level 3", 0},       {0, 0, 30, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        levels().currentLevel = c.level;
        levels().currentScore = c.score;
        levels().targetScore = c.target;
        // Writing the fields tells nobody; this call announces them to the top bar.
        levels().UpdateUI();
        EXPECT_EQ(level.text, c.shown);
        EXPECT_FLOAT_EQ(bar.fillFraction, c.fill);
    }

    // A hit moves the bar; a level loaded behind the loading panel starts it empty.
    levels().InitLevel(2);
    EXPECT_EQ(level.text, "Level 2");
    EXPECT_EQ(bar.fillFraction, 0);
    levels().AddScore(6);
    EXPECT_FLOAT_EQ(bar.fillFraction, 6 / levels().targetScore);

    // Without them the top bar still shows the score and says nothing.
    DestroyImmediate(scene.levelText);
    DestroyImmediate(scene.progressBar);
    LogCapture log;
    levels().AddScore(6);
    // Two hits of 6 since InitLevel. The second came after the level text and bar were destroyed,
    // so the score label does not depend on them.
    EXPECT_EQ(scene.scoreText->GetComponent<TextLabel>()->text, "12");
    EXPECT_THAT(log.Entries(), IsEmpty());
}

// Each value is first set to something the event must undo. The score is the exception: it is
// kept, and since the direct write did not refresh the label, the "7" shows that the event did.
TEST_F(FirstSceneTest, StartGameResetsTheGameStateAndShowsTheScore) {
    ASSERT_TRUE(LoadGame());
    GameManager& game = *App::GameMgr();
    game.isReward = true;
    game.isWin = true;
    game.scrollSpeed = 900;
    FrameClock::SetTimeScale(0);
    levels().currentScore = 7;
    App::EventMgr()->TriggerEvent("StartGame", EventManager::NoArgs());
    EXPECT_FALSE(game.isGameStopped);
    EXPECT_FALSE(game.isReward);
    EXPECT_FALSE(game.isWin);
    EXPECT_EQ(game.scrollSpeed, game.scrollTargetSpeed);
    EXPECT_EQ(FrameClock::TimeScale(), 1);
    EXPECT_EQ(scene.scoreText->GetComponent<TextLabel>()->text, "7");
}

TEST_F(FirstSceneTest, TutorialCompletedHidesTheTutorialPanel) {
    ASSERT_TRUE(LoadGame());
    App::PanelMgr()->ShowDicPanel(ResPath::Panel_tutorial, scene.layerTop);
    // ShowDicPanel does not deliver at once; the panel enters the dictionary on a later frame.
    ASSERT_TRUE(RunFramesUntil([] { return Panel("PanelTutorial") != nullptr; }));
    ASSERT_TRUE(Panel("PanelTutorial")->ActiveSelf());
    App::EventMgr()->TriggerEvent("TutorialCompleted", EventManager::NoArgs());
    // Hidden, not removed: the panel is still found in the dictionary.
    EXPECT_FALSE(Panel("PanelTutorial")->ActiveSelf());
}

TEST_F(FirstSceneTest, LoadPanelLogsItsArgumentsAsAList) {
    ASSERT_TRUE(LoadGame());
    struct Case {
        EventArgs args;
        std::string line;
    };
    // One argument of each supported kind: a node is written by its name and an empty std::any as
    // null. The text is wrapped in std::string because a bare literal would be held as a const
    // char*, a different type.
    const Case cases[] = {
        {{}, "OnEventLoadHandler[]"},
        {{1, 2.5f, std::string("PanelLoad"), true}, "OnEventLoadHandler[1, 2.5, PanelLoad, true]"},
        {{Handle<SceneNode>(scene.layerTop), std::any(), 0.1}, "OnEventLoadHandler[Layer_top, null, 0.1]"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        App::EventMgr()->TriggerEvent("LoadPanel", c.args);
        EXPECT_THAT(log.Entries(), ElementsAre(Info(c.line)));
    }
    // Values of other kinds are named by their type.
    LogCapture log;
    App::EventMgr()->TriggerEvent("LoadPanel", EventArgs{std::vector<int>{1}});
    // A pattern, because standard libraries differ in how they spell the vector's type, for
    // example with or without the allocator.
    EXPECT_THAT(log.Lines(LogLevel::Info),
                ElementsAre(::testing::MatchesRegex("OnEventLoadHandler\\[<std::vector<int.*>>\\]")));
}

TEST_F(FirstSceneTest, ItsListenersComeWhenEnabledAndGoWhenDisabledOrDestroyed) {
    ASSERT_TRUE(LoadGame());
    auto& events = App::EventMgr()->eventDictionary;
    const char* own[] = {"LoadPanel", "UpdateUI", "TutorialCompleted"};
    auto listens = [&](const char* name, auto method) {
        auto found = events.find(name);
        // Equality with a handler made of this one method means that nobody else listens to the
        // event.
        return found != events.end() && found->second == EventHandler(&first(), method);
    };
    auto expectRegistered = [&](bool registered) {
        // Skipped when unregistered, because after the scene's main node is destroyed first() has
        // no object to give.
        if (registered) {
            EXPECT_TRUE(listens("LoadPanel", &FirstScene::OnEventLoadPanelHandler));
            EXPECT_TRUE(listens("UpdateUI", &FirstScene::OnEventUpdateUIHandler));
            EXPECT_TRUE(listens("TutorialCompleted", &FirstScene::OnEventTutorialCompletedHandler));
        }
        // The play area listens to these two as well, after the top bar.
        EXPECT_EQ(events.at("StartGame").Count(), registered ? 2u : 1u);
        EXPECT_EQ(events.at("OverGame").Count(), registered ? 2u : 1u);
        // An event that loses its last listener also loses its entry, so the count drops to 0. The
        // two events above keep theirs through the play area, which is why at() can be used on
        // them.
        for (const char* name : own) EXPECT_EQ(events.count(name), registered ? 1u : 0u) << name;
    };
    expectRegistered(true);
    first().SetEnabled(false);
    expectRegistered(false);
    // Enabling again must register each handler once: a doubled one would raise the counts above
    // 2.
    first().SetEnabled(true);
    expectRegistered(true);
    // Destroyed while enabled, it must take its listeners away at once, as no frame runs before
    // the check.
    DestroyImmediate(scene.main);
    expectRegistered(false);
}

}  // namespace
}  // namespace quorin
