#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ads/QuorinAdManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NumberText.h"
#include "platform/ui/TextLabel.h"
#include "screens/PanelResult.h"
#include "support/LogPrinting.h"
#include "tests/screens/LevelPanelsFixture.h"

namespace quorin {
namespace {

class PanelResultTest : public testing::LevelPanelsTest {
protected:
    void SetUp() override {
        LevelPanelsTest::SetUp();
        ASSERT_NE(StartFirstLevel(), nullptr);
    }

    // Plays the level behind the loading panel from its start button to its end, won (hits
    // until the target) or failed (one hit, then the failure); the result panel once shown.
    SceneNode* PlayLevel(bool win) {
        SceneNode* loading = WaitForPanel(ResPath::Panel_load);
        EXPECT_NE(loading, nullptr);
        if (!loading) return nullptr;
        Press(loading->Find("btn_start"));
        for (int frame = 0; frame < 300 && loading->ActiveSelf(); ++frame) RunFrames(1);
        EXPECT_FALSE(loading->ActiveSelf());
        EXPECT_FALSE(game().isGameStopped);
        if (win) {
            while (!game().isGameStopped) levels().AddScore(6);
        } else {
            levels().AddScore(6);
            levels().OnFail();
        }
        return WaitForPanel(ResPath::Panel_result);
    }

    static std::string ScoreText(SceneNode* panel) {
        return panel->Find("text_score")->GetComponent<TextLabel>()->text;
    }
    bool HearsRewards() { return App::EventMgr()->eventDictionary.contains("OnRewardAds"); }
    bool LoadingShown() { return Panel(ResPath::Panel_load) && Panel(ResPath::Panel_load)->ActiveSelf(); }
    static void RewardArrives() { QuorinAdManager::Instance()->OnRewardAdsCompleted(); }
};

TEST_F(PanelResultTest, EveryShowClearsTheRewardFlagAndShowsTheScore) {
    game().isReward = true;  // a video asked for in play that never rewarded
    SceneNode* panel = PlayLevel(true);
    ASSERT_NE(panel, nullptr);
    auto* result = panel->GetComponent<PanelResult>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text_score.get(), panel->Find("text_score")->GetComponent<TextLabel>());
    EXPECT_EQ(ScoreText(panel), "36");
    EXPECT_FALSE(game().isReward);
    EXPECT_TRUE(HearsRewards());

    App::PanelMgr()->HideDicPanel(ResPath::Panel_result);
    EXPECT_FALSE(HearsRewards());
    game().isReward = true;
    levels().currentScore = 36.5f;
    App::PanelMgr()->ShowDicPanel(ResPath::Panel_result, layer);
    EXPECT_EQ(ScoreText(panel), "36.5");
    EXPECT_FALSE(game().isReward);
    EXPECT_TRUE(HearsRewards());
}

TEST_F(PanelResultTest, StarsGoByTheShareOfKeysHit) {
    struct Case {
        int hit;
        int missed;
        int stars;
    };
    const Case cases[] = {{20, 0, 3}, {19, 1, 3}, {94, 6, 2}, {8, 2, 2}, {79, 21, 1},
                          {0, 5, 1},  {0, 0, 3}, {1, 0, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(PanelResult::StarsFor(c.hit, c.missed), c.stars) << c.hit << " hit, " << c.missed << " missed";
}

// The panel tells the level that ended, its own keys hit and missed (not the session's) and
// shows as many stars as they earn.
TEST_F(PanelResultTest, EveryShowSummarisesTheLevelThatEnded) {
    struct Case {
        bool win;
        int hit;
        int missed;
        const char* title;
        const char* keys;
        int stars;
    };
    const Case cases[] = {
        {true, 6, 0, "Level 1 cleared!", "6 keys hit · 0 missed", 3},
        {true, 1, 4, "Level 2 cleared!", "1 key hit · 4 missed", 1},
        {false, 9, 2, "Level 3", "9 keys hit · 2 missed", 2},
    };
    QuorinManager& keys = *QuorinManager::Instance();
    keys.keysHit = 40;  // keys of levels before
    keys.keysMissed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        keys.keysHitAtLevelStart = keys.keysHit;
        keys.keysMissedAtLevelStart = keys.keysMissed;
        keys.keysHit += c.hit;
        keys.keysMissed += c.missed;
        SceneNode* panel = PlayLevel(c.win);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->Find("text_title")->GetComponent<TextLabel>()->text, c.title);
        EXPECT_EQ(panel->Find("text_keys")->GetComponent<TextLabel>()->text, c.keys);
        for (int star = 1; star <= 3; ++star)
            EXPECT_EQ(panel->Find("star_" + std::to_string(star) + "/on")->ActiveSelf(), star <= c.stars) << star;
        Press(panel->Find("btn_continue"));
    }
}

// Level after level in one game: each choice hides the panel and loads a level behind the
// loading panel with the score at 0: the next one after a win, the same one after a failure.
TEST_F(PanelResultTest, AgainAndContinueStartTheLevelTheManagerHolds) {
    struct Case {
        const char* name;
        bool win;
        const char* button;
        int levelBefore;
        int levelAfter;
        int updates;  // "UpdateUI" announcements the choice makes
    };
    const Case cases[] = {
        {"won, continue", true, "btn_continue", 1, 2, 1},
        {"failed, again", false, "btn_again", 2, 2, 2},
        {"failed, continue", false, "btn_continue", 2, 2, 1},
        {"won, again", true, "btn_again", 2, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(levels().currentLevel, c.levelBefore);
        SceneNode* panel = PlayLevel(c.win);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(ScoreText(panel), NumberText::General(levels().currentScore));
        const int updates = events->updates;
        const int resets = events->resets;

        Press(panel->Find(c.button));
        EXPECT_FALSE(panel->ActiveSelf());
        EXPECT_FALSE(HearsRewards());
        EXPECT_TRUE(LoadingShown());
        EXPECT_EQ(levels().currentLevel, c.levelAfter);
        EXPECT_EQ(levels().currentScore, 0);
        EXPECT_FALSE(levels().isFinish);
        EXPECT_EQ(events->updates - updates, c.updates);
        EXPECT_EQ(events->resets - resets, 1);
    }
}

TEST_F(PanelResultTest, ACompletedRewardStartsTheLevelKeepingTheScore) {
    struct Case {
        const char* name;
        bool win;
        int levelAfter;
        float scoreKept;
    };
    // The score carries on from level to level.
    const Case cases[] = {{"after a win", true, 2, 36}, {"after a failure", false, 2, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneNode* panel = PlayLevel(c.win);
        ASSERT_NE(panel, nullptr);
        const int requests = ads->Count("ShowRewardVideoAds");
        const int resets = events->resets;

        Press(panel->Find("btn_ad"));
        EXPECT_EQ(ads->Count("ShowRewardVideoAds"), requests + 1);
        EXPECT_TRUE(game().restGame);
        EXPECT_FALSE(levels().isRestartGame) << "the score is kept only once the reward arrives";
        EXPECT_TRUE(panel->ActiveSelf()) << "the panel waits on screen while the video runs";
        EXPECT_EQ(events->resets, resets);

        RewardArrives();
        EXPECT_FALSE(panel->ActiveSelf());
        EXPECT_TRUE(LoadingShown());
        EXPECT_EQ(levels().currentLevel, c.levelAfter);
        EXPECT_EQ(levels().currentScore, c.scoreKept);
        EXPECT_FALSE(game().restGame);
        EXPECT_FALSE(levels().isRestartGame);
        EXPECT_EQ(events->resets, resets + 1);
    }
}

// The skipped video: the reward never comes, so the next level starts at score 0 whichever
// way the player goes on; a reward that does come keeps it.
TEST_F(PanelResultTest, ASkippedVideoGrantsNothingAndAWatchedOneKeepsTheScore) {
    struct Case {
        const char* name;
        const char* button;  // pressed after the video was closed without a reward
        int updates;         // "UpdateUI" announcements the choice makes
    };
    const Case cases[] = {{"skipped, then continue", "btn_continue", 1}, {"skipped, then again", "btn_again", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneNode* panel = PlayLevel(true);
        ASSERT_NE(panel, nullptr);
        const int level = levels().currentLevel;
        const int requests = ads->Count("ShowRewardVideoAds");
        Press(panel->Find("btn_ad"));
        // A second press while the video is pending asks for nothing new.
        Press(panel->Find("btn_ad"));
        EXPECT_EQ(ads->Count("ShowRewardVideoAds"), requests + 1);
        EXPECT_FALSE(levels().isRestartGame);

        const int updates = events->updates;
        Press(panel->Find(c.button));
        EXPECT_EQ(levels().currentLevel, level);
        EXPECT_EQ(levels().currentScore, 0) << "no reward arrived, so nothing is kept";
        EXPECT_FALSE(levels().isRestartGame);
        EXPECT_TRUE(game().restGame) << "the wait itself stays as it was";
        EXPECT_EQ(events->updates - updates, c.updates);

        // A reward that arrives now, the panel hidden, does nothing here.
        const int resets = events->resets;
        EXPECT_FALSE(HearsRewards());
        RewardArrives();
        EXPECT_EQ(events->resets, resets);
        EXPECT_EQ(levels().currentLevel, level);
        EXPECT_EQ(levels().currentScore, 0);
        EXPECT_FALSE(levels().isRestartGame);
    }

    // The wait left set: the next result panel's completed reward (say of a video asked for in
    // play) restarts a level, and since a reward did arrive, the score is kept.
    SceneNode* panel = PlayLevel(true);
    ASSERT_NE(panel, nullptr);
    const int resets = events->resets;
    const float won = levels().currentScore;
    RewardArrives();
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_TRUE(LoadingShown());
    EXPECT_EQ(levels().currentScore, won);
    EXPECT_FALSE(game().restGame);
    EXPECT_FALSE(levels().isRestartGame);
    EXPECT_EQ(events->resets, resets + 1);
}

TEST_F(PanelResultTest, AGonePanelHearsNoMoreRewards) {
    SceneNode* panel = PlayLevel(true);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(HearsRewards());
    DestroyImmediate(panel);
    EXPECT_FALSE(HearsRewards());
    LogCapture log;
    RewardArrives();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Event 'OnRewardAds' not found."));
}

// A template without the score text: the panel shows no score, and its choices work.
class PanelResultWithoutScoreTest : public PanelResultTest {
protected:
    testing::ArchiveBuilder Archive() const override {
        return testing::LevelPanelsArchive(testing::kPanelLoadTemplate, R"({"nodes": [{"name": "PanelResult",
            "behaviours": [{"type": "PanelResult"}], "children": [{"name": "btn_continue",
            "button": {"onClick": [{"node": "..", "type": "PanelResult", "method": "OnContinueHandel"}]}}]}]})");
    }
};

TEST_F(PanelResultWithoutScoreTest, TheChoicesStillWork) {
    SceneNode* panel = PlayLevel(true);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->GetComponent<PanelResult>()->text_score);
    Press(panel->Find("btn_continue"));
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(levels().currentLevel, 2);
}

}  // namespace
}  // namespace quorin
