#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <climits>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "assets/ResManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "core/ResPath.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "panels/PanelManager.h"
#include "persistence/PlayerProgress.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/TextResource.h"
#include "platform/audio/SoundClip.h"
#include "platform/bridge/JavaClassBridge.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/SceneNode.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/JsonRecord.h"
#include "sound/SoundManager.h"
#include "support/ArchiveBuilder.h"
#include "support/DataFolderTest.h"
#include "support/GameWorldTest.h"
#include "support/LogPrinting.h"
#include "support/TemporaryFolder.h"

namespace quorin {
namespace {

using testing::ArchiveBuilder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Error;
using testing::Info;
using ::testing::IsEmpty;
using testing::Warning;

// How the game stands, as the journal lines below show it.
std::string GameStateText() {
    Handle<GameManager> game = App::GameMgr();
    // The flags are read when the line is written, so "(stopped, won)" on an event line proves
    // both were set before that event was sent, not just by the end of the call.
    return std::string(game->isGameStopped ? "(stopped" : "(playing") + (game->isWin ? ", won)" : ")");
}

// Stands in for the loading and result panels' own behaviours: logs when its panel comes on
// screen, under which parent, and how the game stood then, so the show takes its place among
// the level cycle's own log lines.
class LevelsTestPanel : public NodeBehaviour {
protected:
    // Runs whenever the panel goes from hidden to shown. Showing a panel that is already visible
    // adds no line, which is why tests hide the loading panel before a load whose lines they
    // compare.
    void OnEnabled() override {
        SceneNode* parent = Node()->Parent();
        Log::Info("panel " + Node()->Name() + " shown under " + (parent ? parent->Name() : "nothing") + " " +
                  GameStateText());
    }
};
// The templates in UiArchive ask for this behaviour by its name in text, so it has to be
// registered under that name.
QUORIN_REGISTER_BEHAVIOUR(LevelsTestPanel);

// Hears the level cycle's events and logs them with their arguments, for the same reason.
class LevelsTestEvents : public NodeBehaviour {
public:
    // An int 11 followed by the floats 30 and 30 gives "event UpdateUI [11, 30, 30]" and then the
    // game state. The types are tested before the casts because any_cast throws on a type other
    // than the stored one; a wrong type then shows as "?" in a failed comparison instead of ending
    // the test with an exception.
    void OnUpdateUI(const EventArgs& args) {
        std::string line = "event UpdateUI [";
        for (size_t i = 0; i < args.size(); ++i) {
            if (i > 0) line += ", ";
            // The level goes as an int, the scores as floats; anything else shows as "?".
            if (i == 0 && args[i].type() == typeid(int)) {
                line += std::to_string(std::any_cast<int>(args[i]));
            } else if (i > 0 && args[i].type() == typeid(float)) {
                // Gives "30" for 30.0f, where std::to_string would give "30.000000", so the
                // expected lines can be written with short numbers.
                line += NumberText::General(std::any_cast<float>(args[i]));
            } else {
                line += "?";
            }
        }
        Log::Info(line + "] " + GameStateText());
    }
    void OnStartGame(const EventArgs& args) { Log::Info(Line("StartGame", args)); }
    void OnOverGame(const EventArgs& args) { Log::Info(Line("OverGame", args)); }

protected:
    void OnEnabled() override {
        App::EventMgr()->AddListener("UpdateUI", EventHandler(this, &LevelsTestEvents::OnUpdateUI));
        App::EventMgr()->AddListener("StartGame", EventHandler(this, &LevelsTestEvents::OnStartGame));
        App::EventMgr()->AddListener("OverGame", EventHandler(this, &LevelsTestEvents::OnOverGame));
    }
    // The handlers are built anew here, so each must name the same object, method and event as its
    // AddListener above; one left out would leave the event manager with a handler to a disabled
    // behaviour.
    void OnDisabled() override {
        // The event manager can go before this node when a world is taken down; the handle is then
        // false and there is nothing to unregister from.
        if (Handle<EventManager> events = App::EventMgr()) {
            events->RemoveListener("UpdateUI", EventHandler(this, &LevelsTestEvents::OnUpdateUI));
            events->RemoveListener("StartGame", EventHandler(this, &LevelsTestEvents::OnStartGame));
            events->RemoveListener("OverGame", EventHandler(this, &LevelsTestEvents::OnOverGame));
        }
    }

private:
    // Arguments are only reported as present, not listed: StartGame and OverGame are expected to
    // carry none, so a stray one changes the line and fails the comparison.
    static std::string Line(const char* event, const EventArgs& args) {
        return "event " + std::string(event) + (args.empty() ? " " : " with arguments ") + GameStateText();
    }
};
QUORIN_REGISTER_BEHAVIOUR(LevelsTestEvents);

// Hears "UpdateUI" after the fixture's listener and runs a check of that moment.
class UpdateUIHook : public NodeBehaviour {
public:
    // Empty until a test sets it after AddComponent. Hear tests for that, since calling an empty
    // std::function throws.
    std::function<void(const EventArgs&)> onHeard;
    void Hear(const EventArgs& args) {
        if (onHeard) onHeard(args);
    }

protected:
    void OnEnabled() override { App::EventMgr()->AddListener("UpdateUI", EventHandler(this, &UpdateUIHook::Hear)); }
    void OnDisabled() override {
        if (Handle<EventManager> events = App::EventMgr())
            events->RemoveListener("UpdateUI", EventHandler(this, &UpdateUIHook::Hear));
    }
};

// Five rows whose level numbers differ from their positions, so the row a load took shows.
constexpr char kFiveLevels[] = R"({"levels": [
    {"level": 11, "targetScore": 30, "timerDuration": 60},
    {"level": 12, "targetScore": 60, "timerDuration": 50},
    {"level": 13, "targetScore": 90, "timerDuration": 40},
    {"level": 14, "targetScore": 120, "timerDuration": 30},
    {"level": 15, "targetScore": 150, "timerDuration": 20}]})";

// The first template and sound names match what the game asks for, and "LevelConfig" is the text
// that InitLevel reads. "long" serves only to keep effect channels busy, so it must still be
// playing when the step under test asks for its own sound.
ArchiveBuilder UiArchive() {
    ArchiveBuilder builder;
    builder.Template("PanelLoad", R"({"nodes": [{"name": "PanelLoad", "behaviours": [{"type": "LevelsTestPanel"}]}]})")
        .Template("PanelResult", R"({"nodes": [{"name": "PanelResult", "behaviours": [{"type": "LevelsTestPanel"}]}]})")
        .Sound("eff2")
        .Sound("long", ArchiveBuilder::Wav(48000))
        .Text("LevelConfig", kFiveLevels);
    return builder;
}

// A world as the main scene leaves it once the UI archive has arrived: the archive in the data
// folder and in ResManager, the top layer handed to the level manager, the sound channels made
// with "eff2" registered, and both panels shown once and hidden again (as after a first level),
// so that a show is at once and takes its place in the log. The progress file goes to a save
// folder of the test's own, and interstitials to a counting ad class.
class LevelManagerTest : public testing::GameWorldTest {
protected:
    SceneNode* layer = nullptr;
    // Kept beside ResManager's own reference so that a test that has swapped the archive can put
    // this one back.
    Handle<AssetArchive> uiArchive;

    // The order matters: the archive file must exist before the bundle is loaded, the bundle must
    // have arrived before clips are taken from it, and ResManager must hold it before a panel is
    // first shown.
    void SetUp() override {
        GameWorldTest::SetUp();
        WriteArchive(std::string(ResPath::BundleURL), UiArchive());
        layer = SceneNode::Create("LayerTop");
        levels().LayerTop = layer;
        SceneNode::Create("Events")->AddComponent<LevelsTestEvents>();

        // A flag apart from the archive tells a load that never calls back from one that calls
        // back with null; the two assertions below fail separately for these.
        bool arrived = false;
        App::ABMgr()->LoadAssetBundle(ResPath::BundleURL, [&](AssetArchive* archive) {
            uiArchive = archive;
            arrived = true;
        });
        ASSERT_TRUE(RunFramesUntil([&] { return arrived; }));
        ASSERT_TRUE(uiArchive);
        ResManager::Instance()->uiAssetsBundle = uiArchive;

        SoundManager& sound = *App::SoundMgr();
        sound.Initialize();
        sound.AddAudioClip("eff2", uiArchive->Load<SoundClip>("eff2"));
        sound.AddAudioClip("long", uiArchive->Load<SoundClip>("long"));

        for (std::string_view name : {ResPath::Panel_load, ResPath::Panel_result}) {
            App::PanelMgr()->ShowDicPanel(name, layer);
            // The first show builds the panel on a later frame, so frames run until the dictionary
            // holds it. Hiding it afterwards only deactivates the node, which leaves it ready for
            // an immediate show.
            ASSERT_TRUE(RunFramesUntil([&] { return Panel(name) != nullptr; })) << name;
            App::PanelMgr()->HideDicPanel(name);
        }
    }

    LevelManager& levels() { return *App::levelMgr(); }
    GameManager& game() { return *App::GameMgr(); }

    // Gives null until the panel has been built. A hidden panel is still found, so callers test
    // ActiveSelf for visibility. It uses find because operator[] would add an empty entry to the
    // manager's own dictionary.
    SceneNode* Panel(std::string_view name) {
        auto found = App::PanelMgr()->panelDictionary.find(name);
        return found == App::PanelMgr()->panelDictionary.end() ? nullptr : found->second.get();
    }

    // The next loads read this archive instead of the UI archive.
    void UseArchive(const ArchiveBuilder& builder) {
        std::string error;
        AssetArchive* archive = builder.Open(error);
        // ASSERT_NE leaves only this helper: if the archive does not open, the failure is
        // recorded, the former archive stays in place and the calling test carries on.
        ASSERT_NE(archive, nullptr) << error;
        ResManager::Instance()->uiAssetsBundle = archive;
    }
    // The new archive holds nothing but the table. Panels and win sounds still work after the swap
    // because SetUp has already built and registered them.
    void UseTable(const std::string& table) { UseArchive(ArchiveBuilder().Text("LevelConfig", table)); }

    // Every effect channel busy with a long sound: a further effect is then dropped with a
    // warning that names it, which shows where in the order it was asked for.
    void OccupyEffectChannels() {
        // One sound for each channel, counted by the manager's own limit, so that none is left
        // free.
        for (int i = 0; i < SoundManager::maxSFXSources; ++i) App::SoundMgr()->PlaySFX("long", 1);
    }
    bool AnEffectPlays() const {
        for (const Handle<AudioChannel>& channel : App::SoundMgr()->sfxSources)
            if (channel && channel->IsPlaying()) return true;
        return false;
    }

    // Seeds the random numbers so that the next ad draw (0 to 2 of 0 to 5 asks) asks for an
    // interstitial, or not.
    static void SeedAdDraw(bool asks) {
        // Tries seeds 1, 2, 3 and so on until one gives the wanted first draw. Testing a seed uses
        // that draw up, so the seed is set again before returning. The ad draw must then be the
        // first random number taken after this call, or the outcome is no longer the chosen one.
        for (uint32_t seed = 1;; ++seed) {
            Random::SetSeed(seed);
            if ((Random::Range(0, 6) <= 2) == asks) {
                Random::SetSeed(seed);
                return;
            }
        }
    }

    std::string ProgressFile() const { return (saves.Path() / "playerProgress.json").string(); }
    // Uses EXPECT_TRUE because the fatal ASSERT macros can only be used in functions that return
    // void.
    PlayerProgress SavedProgress() const {
        PlayerProgress progress;
        std::string error;
        EXPECT_TRUE(JsonRecord::Read(saves.Read("playerProgress.json"), progress, error)) << error;
        return progress;
    }

    // Play as it runs once the loading panel has finished, up to `score`.
    void PlayTo(float score) {
        // Clears the stopped flag directly, since points win a level only while the game is not
        // stopped. Hits of 6 then go on to the first total at or above the score: PlayTo(30) from
        // 0 makes five. The loop does not end at a win, so PlayTo(36) with a target of 30 wins on
        // the fifth hit and scores once more.
        game().isGameStopped = false;
        while (levels().currentScore < score) levels().AddScore(6);
    }
};

TEST_F(LevelManagerTest, StartsAtLevelZeroWithoutATable) {
    LevelManager& manager = levels();
    EXPECT_EQ(manager.currentLevel, 0);
    EXPECT_EQ(manager.currentScore, 0);
    EXPECT_EQ(manager.targetScore, 0);
    // This 60 is the member's starting value. Row 1 of the table happens to hold 60 too, but no
    // table has been read yet, as the absent levelConfig shows.
    EXPECT_EQ(manager.timerDuration, 60);
    EXPECT_FALSE(manager.levelConfig);
    EXPECT_FALSE(manager.isFinish);
    EXPECT_FALSE(manager.isRestartGame);
}

TEST_F(LevelManagerTest, ALevelNumberPicksItsRowWrappingPastTheEnd) {
    struct Case {
        int level;
        int row;  // position in the table, from 1
    };
    // The row is ((level - 1) mod 5) + 1, with levels below 1 taken as 1. Level 12 gives 11 mod 5
    // = 1, so row 2; level 10 gives 9 mod 5 = 4, so row 5; INT_MAX gives 2147483646 mod 5 = 1, so
    // row 2. INT_MIN is there because subtracting 1 from it would overflow, so the lower bound has
    // to be applied first.
    const Case cases[] = {{0, 1}, {-3, 1}, {INT_MIN, 1}, {1, 1},  {2, 2},  {5, 5},
                          {6, 1}, {7, 2},  {11, 1},      {12, 2}, {10, 5}, {INT_MAX, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        LogCapture log;
        levels().InitLevel(c.level);
        const float target = 30.0f * c.row;
        // The expected values follow from the row position: row 2 has number 12, target 60 and
        // timer 70 - 20 = 50.
        EXPECT_EQ(levels().currentLevel, 10 + c.row);
        EXPECT_EQ(levels().targetScore, target);
        EXPECT_EQ(levels().timerDuration, 70 - 10 * c.row);
        EXPECT_EQ(levels().currentScore, 0);
        // The panel comes up before the new values are announced, and a load by itself leaves the
        // game stopped.
        EXPECT_THAT(log.Entries(), ElementsAre(Info("panel PanelLoad(Clone) shown under LayerTop (stopped)"),
                                               Info("event UpdateUI [" + std::to_string(10 + c.row) + ", 0, " +
                                                    NumberText::General(target) + "] (stopped)")));
        // Without this the panel would stay visible and the next case's load would log no panel
        // line.
        App::PanelMgr()->HideDicPanel(ResPath::Panel_load);
    }
}

TEST_F(LevelManagerTest, RowLevelNumbersAreTakenAsTheyStand) {
    UseTable(R"({"levels": [{"level": 7, "targetScore": 30}, {"level": 8, "targetScore": 60},
                            {"level": 9, "targetScore": 90, "timerDuration": 15}]})");
    levels().InitLevel(1);
    EXPECT_EQ(levels().currentLevel, 7);
    EXPECT_EQ(levels().timerDuration, 0) << "a key missing from a row leaves 0";
    // Loading the level the manager holds goes by position: ((7 - 1) mod 3) + 1 = row 1 again.
    levels().InitLevel(levels().currentLevel);
    EXPECT_EQ(levels().currentLevel, 7);
    EXPECT_EQ(levels().targetScore, 30);
    // After a win the number moves on to 8: row 2.
    PlayTo(30);
    // The win has moved the number from 7 to 8, and ((8 - 1) mod 3) + 1 = 2.
    levels().InitLevel(levels().currentLevel);
    EXPECT_EQ(levels().currentLevel, 8);
    EXPECT_EQ(levels().targetScore, 60);
}

// A row may carry the largest int: winning it moves on to the row one more would pick (row 2
// of 3, since 2147483648 = 3 * 715827882 + 2) rather than past the int's end.
TEST_F(LevelManagerTest, WinningTheLargestLevelNumberWrapsToItsNextRow) {
    UseTable(R"({"levels": [{"level": 2147483647, "targetScore": 30}, {"level": 5, "targetScore": 60},
                            {"level": 6, "targetScore": 90}]})");
    levels().InitLevel(1);
    ASSERT_EQ(levels().currentLevel, INT_MAX);
    PlayTo(30);
    EXPECT_EQ(levels().levelsWon, 1);
    EXPECT_EQ(levels().currentLevel, 2);
    levels().InitLevel(levels().currentLevel);
    EXPECT_EQ(levels().currentLevel, 5);
    EXPECT_EQ(levels().targetScore, 60);
}

TEST_F(LevelManagerTest, ReadsTheTableAfreshAtEveryLevelLoad) {
    levels().InitLevel(1);
    EXPECT_EQ(levels().targetScore, 30);

    // With a single row every level number leads to it, so level 1 now yields number 4.
    UseTable(R"({"levels": [{"level": 4, "targetScore": 99, "timerDuration": 25}]})");
    levels().InitLevel(1);
    EXPECT_EQ(levels().currentLevel, 4);
    EXPECT_EQ(levels().targetScore, 99);
    EXPECT_EQ(levels().timerDuration, 25);
    ASSERT_TRUE(levels().levelConfig);
    EXPECT_EQ(levels().levelConfig, (LevelConfig{std::vector<LevelData>{{4, 99, 25}}}));

    // The same archive, its text changed under it: read again too.
    uiArchive->Load<TextResource>("LevelConfig")->text = R"({"levels": [{"level": 5, "targetScore": 12}]})";
    ResManager::Instance()->uiAssetsBundle = uiArchive;
    levels().InitLevel(1);
    // The new values show two things: the archive hands out the same TextResource on each Load,
    // and InitLevel parses its text again instead of keeping the earlier result.
    EXPECT_EQ(levels().currentLevel, 5);
    EXPECT_EQ(levels().targetScore, 12);
}

TEST_F(LevelManagerTest, ARestartFlagKeepsTheScoreForOneLoad) {
    levels().InitLevel(1);
    PlayTo(36);  // won at 30, one more hit after
    ASSERT_EQ(levels().currentScore, 36);

    // The win at 30 has already moved the number to 12, so this load takes row 2 and carries the
    // 36 points into it.
    levels().isRestartGame = true;
    levels().InitLevel(levels().currentLevel);
    EXPECT_EQ(levels().currentLevel, 12);
    EXPECT_EQ(levels().currentScore, 36);
    // The load that used the flag also clears it, so the second load below starts from 0.
    EXPECT_FALSE(levels().isRestartGame);

    levels().InitLevel(levels().currentLevel);
    EXPECT_EQ(levels().currentScore, 0);
}

TEST_F(LevelManagerTest, ReachingTheTargetWinsTheLevelInItsOrder) {
    levels().InitLevel(1);
    App::PanelMgr()->HideDicPanel(ResPath::Panel_load);
    // Four hits, one short of the target of 30, so the single AddScore under test is the one that
    // wins.
    PlayTo(24);
    ASSERT_FALSE(game().isGameStopped);
    ASSERT_TRUE(ads->calls.empty());
    OccupyEffectChannels();
    SeedAdDraw(true);

    LogCapture log;
    levels().AddScore(6);
    // The score is announced while play still runs. Then come the win sound, the save, the result
    // panel, the ad request, OverGame and the closing line. By the time the panel shows, both
    // flags are set, so a panel may read them as it appears. The missing-file line belongs to the
    // save, which first looks for an earlier record to keep its best values.
    EXPECT_THAT(
        log.Entries(),
        ElementsAre(Info("event UpdateUI [11, 30, 30] (playing)"), Warning("没有空闲的音效源，无法播放音效：eff2"),
                    Info("No progress file found at: " + ProgressFile()), Info("Progress saved to: " + ProgressFile()),
                    Info("panel PanelResult(Clone) shown under LayerTop (stopped, won)"), Info("OnShowInterstitialAd"),
                    Info("event OverGame (stopped, won)"), Info("关卡 11 胜利!")));
    EXPECT_THAT(ads->calls, ElementsAre("ShowInterstitialAds"));
    EXPECT_EQ(levels().currentLevel, 12) << "the number of the level to load next";
    EXPECT_TRUE(levels().isFinish);
    EXPECT_TRUE(game().isGameStopped);
    EXPECT_TRUE(game().isWin);
    ASSERT_NE(Panel(ResPath::Panel_result), nullptr);
    EXPECT_EQ(Panel(ResPath::Panel_result)->Parent(), layer);
    EXPECT_TRUE(Panel(ResPath::Panel_result)->ActiveSelf());

    // The level saved is the one just played.
    const PlayerProgress saved = SavedProgress();
    // The manager has moved on to 12 by now, so a save made after that step would have stored the
    // wrong number. With no earlier record, the best values equal the current ones.
    EXPECT_EQ(saved.currentLevel, 11);
    EXPECT_EQ(saved.currentScore, 30);
    EXPECT_EQ(saved.highestLevel, 11);
    EXPECT_EQ(saved.highestScore, 30);
}

TEST_F(LevelManagerTest, PointsAfterTheWinCountButDoNotWinAgain) {
    levels().InitLevel(1);
    SeedAdDraw(true);
    PlayTo(30);
    ASSERT_TRUE(game().isWin);
    EXPECT_TRUE(AnEffectPlays()) << "the win sound";
    ASSERT_THAT(ads->calls, ElementsAre("ShowInterstitialAds"));
    const std::string savedAtTheWin = saves.Read("playerProgress.json");

    // Seeded to ask again, so that a second win would show up as a second ad call instead of being
    // hidden by a lucky draw.
    SeedAdDraw(true);
    LogCapture log;
    levels().AddScore(6);
    // The number is already that of the next level while the target is still 30: the win changes
    // only the number, and the new row's values arrive with the next InitLevel.
    EXPECT_THAT(log.Entries(), ElementsAre(Info("event UpdateUI [12, 36, 30] (stopped, won)")));
    EXPECT_EQ(levels().currentScore, 36);
    EXPECT_EQ(levels().currentLevel, 12);
    EXPECT_THAT(ads->calls, ElementsAre("ShowInterstitialAds"));
    EXPECT_EQ(saves.Read("playerProgress.json"), savedAtTheWin);

    // Before play has started the target does not win either: the stopped flag guards the win.
    levels().InitLevel(1);
    log.Clear();
    // Reaches the target in one call. InitLevel has left both the stopped and the won flag as they
    // were, so the points count but the number stays 11.
    levels().AddScore(30);
    EXPECT_THAT(log.Entries(), ElementsAre(Info("event UpdateUI [11, 30, 30] (stopped, won)")));
    EXPECT_EQ(levels().currentLevel, 11);
}

TEST_F(LevelManagerTest, AnAnnouncementMadeWhileOneIsHeardLeavesTheFirstOnesValuesAlone) {
    levels().InitLevel(1);
    // The first listener scores once more as it hears the first announcement.
    bool scoredAgain = false;
    SceneNode::Create("First")->AddComponent<UpdateUIHook>()->onHeard = [&](const EventArgs&) {
        // Ends the recursion: the inner AddScore announces to this listener as well, and without
        // the flag it would score without end.
        if (scoredAgain) return;
        scoredAgain = true;
        levels().AddScore(6);
    };
    std::vector<float> heard;
    SceneNode::Create("Second")->AddComponent<UpdateUIHook>()->onHeard = [&](const EventArgs& args) {
        heard.push_back(std::any_cast<float>(args.at(1)));
    };
    levels().AddScore(6);
    // The outer call sets the score to 6 and tells First, which scores again. That inner call
    // announces 12 to both listeners before the outer announcement reaches Second with 6.
    // Arguments kept in storage shared between announcements would make the second value 12 as
    // well.
    EXPECT_THAT(heard, ElementsAre(12, 6)) << "the inner announcement, then the outer one with its own score";
    EXPECT_EQ(levels().currentScore, 12);
}

TEST_F(LevelManagerTest, AFailureEndsTheLevelOnceAndKeepsItsNumber) {
    levels().InitLevel(2);
    PlayTo(12);

    // Play has stopped: nothing at all.
    game().isGameStopped = true;
    LogCapture log;
    levels().OnFail();
    EXPECT_THAT(log.Entries(), IsEmpty());
    EXPECT_FALSE(levels().isFinish);
    EXPECT_FALSE(std::filesystem::exists(ProgressFile()));

    game().isGameStopped = false;
    // Set on purpose, so that the check below can show that a failure clears it.
    game().isWin = true;
    OccupyEffectChannels();
    SeedAdDraw(false);
    levels().OnFail();
    // The order differs from a win: OverGame goes out before the sound and the save. The won flag
    // is already cleared when the event is heard.
    EXPECT_THAT(log.Entries(), ElementsAre(Info("失败，重新开始当前关卡"), Info("event OverGame (stopped)"),
                                           Warning("没有空闲的音效源，无法播放音效：eff2"),
                                           Info("No progress file found at: " + ProgressFile()),
                                           Info("Progress saved to: " + ProgressFile()),
                                           Info("panel PanelResult(Clone) shown under LayerTop (stopped)")));
    EXPECT_TRUE(ads->calls.empty()) << "the draw passed";
    EXPECT_EQ(levels().currentLevel, 12);
    EXPECT_TRUE(levels().isFinish);
    EXPECT_FALSE(game().isWin);
    EXPECT_EQ(SavedProgress().currentLevel, 12);
    EXPECT_EQ(SavedProgress().currentScore, 12);

    // The next load of the level the manager holds is the same level again.
    levels().InitLevel(levels().currentLevel);
    // Number 12 leads to row 2 by position, ((12 - 1) mod 5) + 1 = 2, and that row's number is 12
    // again.
    EXPECT_EQ(levels().currentLevel, 12);
    EXPECT_FALSE(levels().isFinish);
}

TEST_F(LevelManagerTest, StartLevelAfterLoadStartsPlayAndHidesTheLoadingPanelHalfASecondLater) {
    levels().InitLevel(3);
    SceneNode* loading = Panel(ResPath::Panel_load);
    ASSERT_TRUE(loading && loading->ActiveSelf());

    LogCapture log;
    // The loading panel runs it as a task of its own.
    auto* host = loading->GetComponent<LevelsTestPanel>();
    // StartTask runs the task up to its first wait straight away, so play has started and both
    // lines are logged before a frame has passed.
    TaskHandle task = host->StartTask(levels().StartLevelAfterLoad());
    EXPECT_FALSE(game().isGameStopped);
    EXPECT_THAT(log.Entries(), ElementsAre(Info("event StartGame (playing)"), Info("关卡 13 已开始")));
    // Frames last a sixtieth of a second, so half a second is 30 frames. Checking after 29 and 31
    // keeps clear of rounding at the exact boundary.
    RunFrames(29);
    EXPECT_TRUE(loading->ActiveSelf());
    RunFrames(2);
    EXPECT_FALSE(loading->ActiveSelf());
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(log.Entries().size(), 2u);
}

TEST_F(LevelManagerTest, AStartTaskThatOutlivesTheManagerTouchesNothing) {
    levels().InitLevel(1);
    SceneNode* loading = Panel(ResPath::Panel_load);
    ASSERT_NE(loading, nullptr);
    // The task belongs to the panel's behaviour, so destroying the manager does not stop it. It
    // resumes after its wait and has to find out for itself that the manager is gone.
    TaskHandle task = loading->GetComponent<LevelsTestPanel>()->StartTask(levels().StartLevelAfterLoad());
    DestroyImmediate(levels().Node());
    LogCapture log;
    RunFrames(31);
    EXPECT_FALSE(task.IsRunning());
    EXPECT_TRUE(loading->ActiveSelf()) << "a manager that has gone hides nothing";
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(LevelManagerTest, ALoadWithoutAUsableTableChangesNothing) {
    const std::string notFound = "关卡配置文件未找到，请检查路径是否正确！";
    const std::string empty = "关卡配置为空或无效！";
    const auto panelShown = Info("panel PanelLoad(Clone) shown under LayerTop (stopped)");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<LogCapture::Entry> lines;
        bool tableWithoutRows;  // levelConfig holds a table, else it is absent
    };
    // The cases fall into two groups. Where no text is found or it cannot be read as a table,
    // levelConfig ends up absent. Where a JSON object is read but gives no rows, the table is kept
    // and simply has none. Only a missing text adds the not-found line; the empty-table line comes
    // in every case.
    const Case cases[] = {
        {"no UI archive",
         [] { ResManager::Instance()->uiAssetsBundle = nullptr; },
         {panelShown, Error("uiAssetsBundle is null. Cannot load res."), Error(notFound), Error(empty)},
         false},
        {"no table in the archive",
         [this] { UseArchive(ArchiveBuilder().Sound("eff2")); },
         {panelShown, Error("Failed to load resource: LevelConfig from AssetBundle."), Error(notFound), Error(empty)},
         false},
        {"an empty list", [this] { UseTable(R"({"levels": []})"); }, {panelShown, Error(empty)}, true},
        {"no list", [this] { UseTable(R"({"name": "levels"})"); }, {panelShown, Error(empty)}, true},
        {"a null list", [this] { UseTable(R"({"levels": null})"); }, {panelShown, Error(empty)}, true},
        {"text that is not JSON",
         [this] { UseTable(R"({"levels": [{"level": 1,)"); },
         {panelShown, Error(empty)},
         false},
        {"JSON that is not an object", [this] { UseTable("[1, 2]"); }, {panelShown, Error(empty)}, false},
        {"a row of the wrong kind",
         [this] { UseTable(R"({"levels": [{"level": 1, "targetScore": "thirty"}]})"); },
         {panelShown, Error(empty)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have replaced or cleared the archive, and the load below needs the
        // five-row table to give the manager known values: number 12, target 60, timer 50.
        ResManager::Instance()->uiAssetsBundle = uiArchive;
        levels().InitLevel(2);
        PlayTo(12);
        game().isGameStopped = true;
        // Both flags are set so that the failed load can show its different treatment of them:
        // isFinish is cleared, while isRestartGame waits for a load that succeeds.
        levels().isRestartGame = true;
        levels().isFinish = true;
        App::PanelMgr()->HideDicPanel(ResPath::Panel_load);
        c.arrange();

        LogCapture log;
        // Level 4 would give number 14, target 120 and timer 30, so any value taken from a row
        // would differ from those checked below.
        levels().InitLevel(4);
        EXPECT_THAT(log.Entries(), ElementsAreArray(c.lines)) << "no UpdateUI either";
        EXPECT_EQ(levels().currentLevel, 12);
        EXPECT_EQ(levels().currentScore, 12);
        EXPECT_EQ(levels().targetScore, 60);
        EXPECT_EQ(levels().timerDuration, 50);
        EXPECT_TRUE(levels().isRestartGame) << "only a load that takes a row uses the flag up";
        EXPECT_FALSE(levels().isFinish);
        EXPECT_EQ(levels().levelConfig.has_value(), c.tableWithoutRows);
        if (c.tableWithoutRows) {
            EXPECT_TRUE(!levels().levelConfig->levels || levels().levelConfig->levels->empty());
        }
        // The failed load has left the flag set; without this the next case's InitLevel(2) would
        // use it and keep the old score instead of starting from 0.
        levels().isRestartGame = false;
    }
}

}  // namespace
}  // namespace quorin
