// The real game played by the desktop's bot, booted as the launcher boots it with the desktop
// ad provider: good play wins level 1 in well under a minute of game time, and ten minutes
// climb several levels of the generated table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdint>
#include <string>
#include <vector>

#include "core/App.h"
#include "desktop/AutoPlayer.h"
#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/Random.h"
#include "support/AllocationCounter.h"
#include "tests/content/RealGameWorld.h"

namespace quorin {
namespace {

class AutoplayLevelsTest : public testing::RealGameWorld {
protected:
    AutoPlayer* bot = nullptr;

    void Boot() override {
        Random::SetSeed(1);
        RealGameWorld::Boot();
        auto screen = DesktopAdScreen::Create(DesktopAdProvider::Install(kAdClass));
        bot = AutoPlayer::Create({.seed = 1, .adScreen = screen});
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
    EXPECT_EQ(keys().keysHit, bot->Pressed().directions) << "every press was a hit";
    while (frames < 36000) frames += RunFrames(1);
    EXPECT_GE(levels().levelsWon, 5);
    EXPECT_GE(bot->Pressed().continues, levels().levelsWon - 1) << "every result panel but the last is passed";
    EXPECT_THAT(log.Lines(LogLevel::Error), ::testing::IsEmpty());
}

// At level 40 keys land faster than any hand presses. The bot aims at the oldest waiting key;
// when that key runs out during its reaction, another of the same direction has usually landed,
// and the press still hits, so it keeps up about five presses a second.
TEST_F(AutoplayLevelsTest, AtTheDensestLevelTheBotStillHitsAtAHandsPace) {
    levels().currentLevel = 40;  // the first load reads this row
    ASSERT_TRUE(LoadGame());
    levels().targetScore = 1e9f;  // the level goes on while it is watched
    ASSERT_TRUE(RunFramesUntil([] { return !App::GameMgr()->isGameStopped; }));
    const int hitBefore = keys().keysHit;
    const int pressedBefore = bot->Pressed().directions;
    RunFrames(20 * 60);
    const int hits = keys().keysHit - hitBefore;
    EXPECT_GE(hits, 60) << "20 s of the densest waves";
    EXPECT_EQ(hits, bot->Pressed().directions - pressedBefore) << "every press hit a key";
    EXPECT_GT(keys().keysMissed, 0) << "more keys come than a hand can press";
}

// Play allocates nothing once the pools are warm. Over a played minute at the densest level,
// bot, hits, misses and sounds included, a frame allocates only while storage that only grows
// reaches a new size: a key node cloned when every pooled one is out (the world holds more
// objects than ever), or one of the lists and recycled task frames that hold the keys growing
// at a new high of keys alive, idle or fading, a few times in a minute. Anything that allocates
// per hit, per miss or per frame would show in hundreds of frames.
TEST_F(AutoplayLevelsTest, AMinuteAtTheDensestLevelAllocatesOnlyAsThePoolsGrow) {
    if (!FrameTask::RecyclesFrames()) GTEST_SKIP() << "sanitizer builds give every task frame to the heap";
    levels().currentLevel = 40;
    ASSERT_TRUE(LoadGame());
    levels().targetScore = 1e9f;
    ASSERT_TRUE(RunFramesUntil([] { return !App::GameMgr()->isGameStopped; }));
    RunFrames(15 * 60);  // the first keys have fallen, waited and faded
    const int hitsBefore = keys().keysHit;
    const int missesBefore = keys().keysMissed;
    uint32_t mostObjects = ObjectTable::LiveCount();
    int framesThatCloned = 0;
    std::vector<std::string> growing;  // frames that allocated without a new object
    for (int frame = 0; frame < 60 * 60; ++frame) {
        size_t allocations = 0;
        size_t largest = 0;
        {
            testing::AllocationCounter counter;
            RunFrames(1);
            allocations = counter.Count();
            largest = counter.LargestBytes();
        }
        if (ObjectTable::LiveCount() > mostObjects) {
            mostObjects = ObjectTable::LiveCount();
            ++framesThatCloned;
        } else if (allocations > 0) {
            growing.push_back("frame " + std::to_string(frame) + ": " + std::to_string(allocations) +
                              " allocations, the largest " + std::to_string(largest) + " bytes");
            EXPECT_LE(allocations, 3u) << growing.back();
        }
    }
    EXPECT_LE(growing.size(), 36u) << ::testing::PrintToString(growing);
    EXPECT_LT(framesThatCloned, 60) << "the pool is near its steady size after the warm-up";
    EXPECT_GT(keys().keysHit - hitsBefore, 100) << "the bot hit keys all along";
    EXPECT_GT(keys().keysMissed - missesBefore, 1000) << "and most keys were missed";
}

}  // namespace
}  // namespace quorin
