// The game played end to end through the player's own road: the main scene booted from a test
// UI archive with the real loading and result panels, every press made as a click on the
// button's centre (UIEventSystem::ClickButton), so a press that a panel covers is refused as
// it would be for a player.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "assets/ResManager.h"
#include "core/App.h"
#include "core/ResPath.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/KeyController.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "panels/PanelManager.h"
#include "persistence/GameProgressManager.h"
#include "persistence/PlayerProgress.h"
#include "platform/audio/Mixer.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "platform/storage/JsonRecord.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextLabel.h"
#include "platform/ui/UIEventSystem.h"
#include "pools/ObjectPool.h"
#include "sound/SoundManager.h"
#include "tests/gameplay/MainSceneFixture.h"
#include "tests/gameplay/PlayPanels.h"

namespace quorin {
namespace {

using testing::EventProbe;

constexpr float kFrame = 1.0f / 60;

// The direction button of each key type, and the move its press shows.
struct Direction {
    const char* button;
    int iconIndex;
};
constexpr Direction kDirections[] = {{"btn_up", 0}, {"btn_down", 1}, {"btn_left", 2}, {"btn_right", 3}};

class PlayRoadTest : public testing::MainSceneTest {
protected:
    static QuorinManager& keys() { return *QuorinManager::Instance(); }
    static GameManager& game() { return *App::GameMgr(); }
    static LevelManager& levels() { return *App::levelMgr(); }

    void SetUp() override {
        MainSceneTest::SetUp();
        ASSERT_TRUE(LoadGame(testing::PlayableAssets()));
    }

    // A click on a button of a shown panel, as the player makes it.
    static bool PressOnPanel(std::string_view panel, std::string_view button) {
        return UIEventSystem::Current()->ClickButton("Canvas/Layer_top/" + Panel(panel)->Name() + "/" +
                                                     std::string(button));
    }

    // How many voices play the sound registered under this key.
    static size_t Sounding(std::string_view key) {
        return Mixer::Main().VoiceCountOf(App::SoundMgr()->audioClips.at(std::string(key))->Id());
    }
    static std::string ScoreLabel(const SceneNode* textNode) { return textNode->GetComponent<TextLabel>()->text; }

    static KeyController* OldestReadyKey() {
        for (const Handle<RectLayout>& rect : keys().activesKey) {
            auto* key = rect ? rect->Node()->GetComponent<KeyController>() : nullptr;
            if (key && key->IsReadyToHit()) return key;
        }
        return nullptr;
    }
    static bool InPool(const SceneNode* node) {
        return !node->ActiveSelf() && node->Parent() == App::objectPool()->Node();
    }

    // The start button, the fill, and the frames until "StartGame" is heard.
    int StartLevelFromTheLoadingPanel() {
        EXPECT_TRUE(WaitForPanel(ResPath::Panel_load));
        EventProbe* start = testing::ListenTo("StartGame");
        EXPECT_TRUE(PressOnPanel(ResPath::Panel_load, "btn_start"));
        int frames = 0;
        while (start->heard == 0 && frames < 600) {
            RunFrames(1);
            ++frames;
        }
        EXPECT_EQ(start->heard, 1);
        return frames;
    }
    // Plays as a quick player would, hitting every key that waits at the bottom, until `done`.
    bool PlayUntil(const std::function<bool()>& done, float seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60) && !done(); ++frame) {
            if (KeyController* key = OldestReadyKey())
                UIEventSystem::Current()->ClickButton("Canvas/Layer_mid/" +
                                                      std::string(kDirections[key->GetKeyType() - 1].button));
            RunFrames(1);
        }
        return done();
    }
    // Level 1 played to its win and the result panel on screen.
    void WinTheFirstLevel() {
        StartLevelFromTheLoadingPanel();
        ASSERT_TRUE(PlayUntil([] { return game().isWin; }, 120)) << "level 1 (target 30) is won by hitting keys";
        ASSERT_TRUE(WaitForPanel(ResPath::Panel_result));
    }

    PlayerProgress SavedProgress() const {
        PlayerProgress progress;
        std::string error;
        EXPECT_TRUE(JsonRecord::Read(saves.Read(std::string(GameProgressManager::kFileName)), progress, error))
            << error;
        return progress;
    }
};

TEST_F(PlayRoadTest, TheStartButtonFillsTheBarThenAKeyFallsAndItsButtonHitsItForSixPoints) {
    // While the loading panel is up it covers the direction buttons.
    ASSERT_TRUE(WaitForPanel(ResPath::Panel_load));
    EXPECT_FALSE(UIEventSystem::Current()->ClickButton("Canvas/Layer_mid/btn_up"));
    EXPECT_TRUE(game().isGameStopped);
    EXPECT_TRUE(keys().activesKey.empty());

    const int fillFrames = StartLevelFromTheLoadingPanel();
    // 90 frames of filling, seen one frame late; the summed frame times may reach 1.5 s one
    // frame later still.
    EXPECT_GE(fillFrames, 91) << "the bar fills for 1.5 s";
    EXPECT_LE(fillFrames, 92);
    EXPECT_FALSE(game().isGameStopped);
    EXPECT_FLOAT_EQ(game().scrollSpeed, 300);
    EXPECT_FLOAT_EQ(keys().curSpawnInterval, 5.8f);

    // The first key of the level comes in the frame play starts, at the strip's top edge.
    ASSERT_EQ(keys().activesKey.size(), 1u);
    Handle<RectLayout> keyRect = keys().activesKey.front();
    auto* key = keyRect->Node()->GetComponent<KeyController>();
    EXPECT_EQ(keyRect->Node()->Parent(), scene.keyParent);
    EXPECT_FLOAT_EQ(keyRect->AnchoredPosition().y, 500);
    EXPECT_LE(std::abs(keyRect->AnchoredPosition().x), 250) << "inside the 600 wide strip";

    // The loading panel goes half a second after play starts; the buttons are the player's again.
    RunFrames(31);
    EXPECT_FALSE(Shown(ResPath::Panel_load));

    // It falls from the top edge to the bottom in (500 - (-500 + 50)) / 300 s, then waits there.
    const float travel = 950.0f / 300.0f;
    int fallFrames = 31;
    while (!key->IsReadyToHit() && fallFrames < 400) {
        RunFrames(1);
        ++fallFrames;
    }
    EXPECT_NEAR(fallFrames * kFrame, travel, 1.5f * kFrame);
    EXPECT_FLOAT_EQ(keyRect->AnchoredPosition().y, -450);

    // Its own button hits it: 6 points, "pickup", the key back in the pool, the move icon shown.
    const Direction& direction = kDirections[key->GetKeyType() - 1];
    EventProbe* update = testing::ListenTo("UpdateUI");
    ASSERT_TRUE(UIEventSystem::Current()->ClickButton(std::string("Canvas/Layer_mid/") + direction.button));
    EXPECT_FLOAT_EQ(levels().currentScore, 6);
    EXPECT_EQ(keys().keysHit, 1);
    EXPECT_EQ(keys().keysMissed, 0);
    EXPECT_EQ(update->heard, 1);
    EXPECT_EQ(ScoreLabel(scene.scoreText), "6");
    EXPECT_EQ(Sounding("pickup"), 1u);
    EXPECT_TRUE(InPool(key->Node()));
    EXPECT_TRUE(std::find(keys().activesKey.begin(), keys().activesKey.end(), keyRect) == keys().activesKey.end());
    EXPECT_TRUE(scene.showDance->ActiveSelf());
    EXPECT_EQ(scene.showDance->GetComponent<ImageView>()->sprite, scene.icons[direction.iconIndex]);
    RunFrames(12);
    EXPECT_FLOAT_EQ(scene.showDance->GetComponent<FadeGroup>()->alpha, 1) << "faded in over 0.2 s";
}

TEST_F(PlayRoadTest, AKeyNobodyHitsPlaysWinkOnceFadesOutAndGoesBackToThePool) {
    StartLevelFromTheLoadingPanel();
    Handle<RectLayout> keyRect = keys().activesKey.front();
    auto* key = keyRect->Node()->GetComponent<KeyController>();
    for (int frame = 0; frame < 400 && !key->IsReadyToHit(); ++frame) RunFrames(1);
    ASSERT_TRUE(key->IsReadyToHit());

    // Three seconds at the bottom, then the miss.
    RunFrames(179);
    EXPECT_TRUE(key->IsReadyToHit());
    EXPECT_EQ(Sounding("wink"), 0u);
    RunFrames(2);
    EXPECT_FALSE(key->IsReadyToHit());
    EXPECT_EQ(Sounding("wink"), 1u);
    EXPECT_FLOAT_EQ(levels().currentScore, 0) << "a miss costs nothing";
    EXPECT_EQ(keys().keysMissed, 1);
    EXPECT_EQ(keys().keysHit, 0);

    // Half a second of fading, the alpha going down, then back to the pool.
    auto* fade = key->Node()->GetComponent<FadeGroup>();
    float last = fade->alpha;
    for (int frame = 0; frame < 28; ++frame) {
        RunFrames(1);
        EXPECT_LE(fade->alpha, last);
        last = fade->alpha;
    }
    EXPECT_LT(last, 0.2f);
    RunFrames(4);
    EXPECT_TRUE(InPool(key->Node()));
    EXPECT_TRUE(std::find(keys().activesKey.begin(), keys().activesKey.end(), keyRect) == keys().activesKey.end());
}

TEST_F(PlayRoadTest, TheWinShowsTheResultAndContinueStartsTheNextLevelBehindTheLoadingPanelAtZero) {
    struct AtOverGame {
        bool stopped = false;
        bool won = false;
        int level = 0;
        PlayerProgress saved;
        size_t winSounds = 0;
    } seen;
    LogCapture log;
    EventProbe* over = testing::ListenTo("OverGame", [&](const EventArgs&) {
        seen.stopped = game().isGameStopped;
        seen.won = game().isWin;
        seen.level = levels().currentLevel;
        seen.saved = SavedProgress();
        seen.winSounds = Sounding("eff2");
    });
    WinTheFirstLevel();

    // The win, in its order: stopped and won, the sound, the progress saved, then "OverGame",
    // then the level number moves on.
    EXPECT_EQ(over->heard, 1);
    EXPECT_TRUE(seen.stopped);
    EXPECT_TRUE(seen.won);
    EXPECT_EQ(seen.level, 1) << "the level moves on after OverGame";
    EXPECT_EQ(seen.winSounds, 1u);
    EXPECT_EQ(seen.saved.currentLevel, 1);
    EXPECT_FLOAT_EQ(seen.saved.currentScore, 30);
    EXPECT_EQ(seen.saved.highestLevel, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "关卡 1 胜利!"));
    EXPECT_EQ(levels().currentLevel, 2);
    EXPECT_EQ(levels().levelsWon, 1);
    EXPECT_TRUE(levels().isFinish);

    // The result panel shows the score; spawning has stopped after its wave.
    SceneNode* result = Panel(ResPath::Panel_result);
    EXPECT_EQ(result->Parent(), scene.layerTop);
    EXPECT_EQ(ScoreLabel(result->Find("text_score")), "30");
    EXPECT_FALSE(UIEventSystem::Current()->ClickButton("Canvas/Layer_mid/btn_up")) << "the panel covers the play area";

    // Continue: the result panel goes, the next level loads behind the loading panel at 0.
    EventProbe* reset = testing::ListenTo("ResetGame");
    ASSERT_TRUE(PressOnPanel(ResPath::Panel_result, "btn_continue"));
    EXPECT_FALSE(Shown(ResPath::Panel_result));
    EXPECT_EQ(reset->heard, 1);
    EXPECT_EQ(levels().currentLevel, 2);
    EXPECT_FLOAT_EQ(levels().currentScore, 0);
    EXPECT_FLOAT_EQ(levels().targetScore, 60);
    EXPECT_EQ(ScoreLabel(scene.scoreText), "0");
    ASSERT_TRUE(WaitForPanel(ResPath::Panel_load));

    // Its start clears the keys left from level 1 and spawns level 2's shorter waves.
    StartLevelFromTheLoadingPanel();
    EXPECT_FALSE(game().isWin);
    EXPECT_FLOAT_EQ(keys().curSpawnInterval, 5.6f);
    ASSERT_EQ(keys().activesKey.size(), 1u) << "only the new level's first key";
    size_t keysOnStrip = 0;
    for (size_t i = 0; i < scene.keyParent->ChildCount(); ++i) keysOnStrip += scene.keyParent->Child(i)->ActiveSelf();
    EXPECT_EQ(keysOnStrip, 1u) << "nothing of level 1 is left on the strip";
    EXPECT_TRUE(PlayUntil([] { return levels().currentScore >= 12; }, 30)) << "level 2 plays";
}

TEST_F(PlayRoadTest, TheAdChoiceWithACompletedRewardStartsTheNextLevelKeepingTheScore) {
    WinTheFirstLevel();
    const size_t requestsBefore = ads->calls.size();
    ASSERT_TRUE(PressOnPanel(ResPath::Panel_result, "btn_ad"));
    ASSERT_EQ(ads->calls.size(), requestsBefore + 1);
    EXPECT_EQ(ads->calls.back(), "ShowRewardVideoAds");
    EXPECT_TRUE(Shown(ResPath::Panel_result)) << "the panel waits for the video";

    // The host reports the watched video by its message call, on the frame thread.
    BehaviourRegistry::SendMessage("QuorinAdManager", "OnRewardAdsCompleted");
    EXPECT_FALSE(Shown(ResPath::Panel_result));
    EXPECT_EQ(levels().currentLevel, 2);
    EXPECT_FLOAT_EQ(levels().currentScore, 30) << "the score is kept";
    EXPECT_FALSE(levels().isRestartGame) << "once";
    EXPECT_FALSE(game().restGame);
    ASSERT_TRUE(WaitForPanel(ResPath::Panel_load));

    StartLevelFromTheLoadingPanel();
    EXPECT_FLOAT_EQ(levels().currentScore, 30);
    EXPECT_EQ(ScoreLabel(scene.scoreText), "30");
    EXPECT_FLOAT_EQ(game().scrollSpeed, 300) << "the level starts at the normal speed";
}

TEST_F(PlayRoadTest, LevelAfterLevelEveryKeyNodeIsEitherOnTheStripOrQueuedOnce) {
    LogCapture log;
    // Three levels and the first two again as the table wraps, each won and continued.
    for (int played = 0; played < 5; ++played) {
        SCOPED_TRACE("level " + std::to_string(levels().currentLevel));
        StartLevelFromTheLoadingPanel();
        ASSERT_TRUE(PlayUntil([] { return game().isWin; }, 240));
        ASSERT_TRUE(WaitForPanel(ResPath::Panel_result));
        ASSERT_TRUE(PressOnPanel(ResPath::Panel_result, "btn_continue"));
        ASSERT_TRUE(WaitForPanel(ResPath::Panel_load));
        RunFrames(240);  // the keys left of the won level fall, wait and fade meanwhile

        // The pool's idle key nodes are its queue, each once; the strip holds the listed keys.
        ObjectPool& pool = *App::objectPool();
        size_t idle = 0;
        for (size_t i = 0; i < pool.Node()->ChildCount(); ++i) {
            const SceneNode* node = pool.Node()->Child(i);
            if (node->Name() == "KeyPrefab") {
                ++idle;
                EXPECT_FALSE(node->ActiveSelf());
            }
        }
        EXPECT_EQ(pool.poolDictionary.at("KeyPrefab").Count(), idle);
        EXPECT_EQ(scene.keyParent->ChildCount(), keys().activesKey.size());
        for (const Handle<RectLayout>& key : keys().activesKey) {
            ASSERT_TRUE(key);
            EXPECT_EQ(key->Node()->Parent(), scene.keyParent);
            EXPECT_TRUE(key->Node()->ActiveSelf());
        }
        EXPECT_EQ(QuorinManager::Instance()->RunningTaskCount(), keys().activesKey.size() + 1)
            << "once the won level's keys are gone: their tasks and the breathing, no spawner";
    }
    EXPECT_EQ(levels().currentLevel, 3) << "the table of three wraps: 1, 2, 3, 1, 2, then 3 next";
    EXPECT_EQ(levels().levelsWon, 5);
    EXPECT_THAT(log.Lines(LogLevel::Error), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quorin
