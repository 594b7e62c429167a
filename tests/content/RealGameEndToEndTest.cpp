// The whole game from start to the second level, as the launcher runs it headless with
// --autoplay: the real main scene and the generated archive from the build's data folder, the
// desktop ad provider, and the bot pressing every button through the player's road.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/App.h"
#include "desktop/AutoPlayer.h"
#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "persistence/GameProgressManager.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Random.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextLabel.h"
#include "tests/content/RealGameWorld.h"

namespace quorin {
namespace {

using ::testing::IsEmpty;

class RealGameEndToEndTest : public testing::RealGameWorld {
protected:
    std::shared_ptr<DesktopAdProvider> provider;
    AutoPlayer* bot = nullptr;

    // The run of `--seed 1`, whose first win draws an interstitial.
    void Boot() override {
        Random::SetSeed(1);
        RealGameWorld::Boot();
        provider = DesktopAdProvider::Install(kAdClass);
        bot = AutoPlayer::Create({.seed = 1, .adScreen = DesktopAdScreen::Create(provider)});
    }
    static LevelManager& levels() { return *App::levelMgr(); }
    static std::string ScoreLabel() { return At("Canvas/Layer_mid/panel_score/text")->GetComponent<TextLabel>()->text; }

    // Frames until the condition holds, at most `limit`; false when it never did.
    template <class Condition>
    bool PlayUntil(Condition condition, int limit) {
        for (int frame = 0; frame < limit && !condition(); ++frame) RunFrames(1);
        return condition();
    }
};

TEST_F(RealGameEndToEndTest, TheBotPlaysLevelOneToItsWinAndContinuesToLevelTwo) {
    LogCapture log;
    ASSERT_TRUE(LoadGame());
    const float target = levels().targetScore;
    ASSERT_GT(target, 0);
    EXPECT_EQ(levels().currentLevel, 1);

    // The loading panel comes up over the play, and the bot presses its start button.
    ASSERT_TRUE(PlayUntil([] { return ShownPanel("PanelLoad") != nullptr; }, 600));
    EXPECT_TRUE(App::GameMgr()->isGameStopped) << "nothing plays behind the loading panel";
    ASSERT_TRUE(PlayUntil([this] { return bot->Pressed().starts == 1; }, 1200));
    // The bar fills over 1.5 s, and the panel goes half a second after play starts.
    ASSERT_TRUE(PlayUntil([] { return ShownPanel("PanelLoad") == nullptr; }, 300));
    EXPECT_FALSE(App::GameMgr()->isGameStopped);

    // Level 1, played by the bot to its win, within a minute of game time.
    ASSERT_TRUE(PlayUntil([] { return ShownPanel("PanelResult") != nullptr; }, 60 * 60));
    EXPECT_EQ(levels().levelsWon, 1);
    EXPECT_GE(levels().currentScore, target);
    EXPECT_EQ(levels().currentLevel, 2) << "the win names the next level";
    EXPECT_GT(QuorinManager::Instance()->keysHit, 0);
    const std::string score = NumberText::General(levels().currentScore);
    SceneNode* result = ShownPanel("PanelResult");
    EXPECT_EQ(result->Find("text_score")->GetComponent<TextLabel>()->text, score) << "the result panel shows the score";
    EXPECT_EQ(ScoreLabel(), score);
    EXPECT_TRUE(result->Find("btn_continue")->ActiveInHierarchy());
    EXPECT_EQ(bot->Pressed().continues, 0);
    // The win's interstitial holds the game; headless it runs out by itself.
    EXPECT_EQ(provider->Current(), DesktopAdProvider::Ad::Interstitial);
    const uint64_t wonAt = FrameClock::FrameCount();

    // Once the ad is over the bot presses continue: level 2 loads behind the loading panel,
    // from nothing.
    ASSERT_TRUE(PlayUntil([this] { return bot->Pressed().continues == 1; }, 30 * 60));
    EXPECT_EQ(provider->Current(), DesktopAdProvider::Ad::None);
    EXPECT_GE(FrameClock::FrameCount() - wonAt, 5u * 60) << "not while the ad showed";
    EXPECT_EQ(ShownPanel("PanelResult"), nullptr);
    ASSERT_NE(ShownPanel("PanelLoad"), nullptr);
    EXPECT_EQ(levels().currentLevel, 2);
    EXPECT_EQ(levels().currentScore, 0);
    EXPECT_GT(levels().targetScore, target) << "a later level asks for more";
    EXPECT_EQ(ScoreLabel(), "0");
    EXPECT_TRUE(App::GameMgr()->isGameStopped);

    // The progress of the win in the test's own save folder: the level played and its score.
    const std::filesystem::path file = saves.Path() / GameProgressManager::kFileName;
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    const nlohmann::json progress = nlohmann::json::parse(saves.Read(std::string(GameProgressManager::kFileName)));
    EXPECT_EQ(progress["currentLevel"], 1);
    EXPECT_EQ(progress["currentScore"].get<float>(), std::stof(score));
    EXPECT_EQ(progress["highestLevel"], 1);
    EXPECT_EQ(progress["highestScore"].get<float>(), std::stof(score));

    // And level 2 is played in its turn.
    ASSERT_TRUE(PlayUntil([this] { return bot->Pressed().starts == 2; }, 1200));
    ASSERT_TRUE(PlayUntil([] { return levels().currentScore > 0; }, 600));
    EXPECT_EQ(levels().currentLevel, 2);
    EXPECT_EQ(QuorinManager::Instance()->keysMissed, 0);
    EXPECT_THAT(log.Lines(LogLevel::Error), IsEmpty());
    EXPECT_THAT(log.Lines(LogLevel::Warning), IsEmpty());
}

}  // namespace
}  // namespace quorin
