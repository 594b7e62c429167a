// The generated level table played by the desktop's bot on the test main scene with the real
// UI archive: good play wins level 1 in well under a minute of game time, and a long run climbs
// several levels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assets/ResManager.h"
#include "core/App.h"
#include "desktop/AutoPlayer.h"
#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/Settings.h"
#include "tests/gameplay/MainSceneFixture.h"

namespace quorin {
namespace {

class AutoplayLevelsTest : public testing::MainSceneTest {
protected:
    // The real data folder, the desktop ad provider under the class its settings name, and
    // the bot, as the launcher runs them.
    void SetUp() override {
        MainSceneTest::SetUp();
        DataFolders::SetReadOnly(QUORIN_DATA_DIR);
        Random::SetSeed(1);
        auto screen = DesktopAdScreen::Create(DesktopAdProvider::Install(Settings::AdClassName()));
        AutoPlayer::Create({.seed = 1, .adScreen = screen});
        BuildScene();
        ASSERT_TRUE(RunFramesUntil([] { return static_cast<bool>(ResManager::Instance()->uiAssetsBundle); }))
            << "the UI archive in " QUORIN_DATA_DIR;
    }
    static LevelManager& levels() { return *App::levelMgr(); }
    static QuorinManager& keys() { return *QuorinManager::Instance(); }
};

TEST_F(AutoplayLevelsTest, TheBotWinsLevelOneInUnderAMinuteAndSeveralLevelsInTenMinutes) {
    LogCapture log;
    // Frames of 1/60 s: 3600 are a minute of game time, 36000 ten minutes.
    int frames = 0;
    while (levels().levelsWon == 0 && frames < 60 * 60) frames += RunFrames(1);
    ASSERT_EQ(levels().levelsWon, 1) << "level 1 won within a minute";
    EXPECT_EQ(keys().keysMissed, 0);
    while (frames < 36000) frames += RunFrames(1);
    EXPECT_GE(levels().levelsWon, 5);
    EXPECT_THAT(log.Lines(LogLevel::Error), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quorin
