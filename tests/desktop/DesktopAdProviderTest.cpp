#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "DesktopAdWorld.h"
#include "ads/QuorinAdManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "desktop/DesktopAdProvider.h"
#include "gameplay/GameManager.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/DataFolders.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::RewardListener;

class DesktopAdProviderTest : public testing::DesktopAdWorldTest {};

TEST_F(DesktopAdProviderTest, ARewardedVideoWatchedToTheEndRewardsThePlayerOnce) {
    LogCapture log;
    App::GameMgr()->OnAdHandel();
    EXPECT_EQ(provider->Current(), DesktopAdProvider::Ad::RewardedVideo);
    EXPECT_DOUBLE_EQ(provider->SecondsLeft(), DesktopAdProvider::kRewardedVideoSeconds);

    // The game stands still behind the ad; the video plays on real time.
    App::GameMgr()->StopGame();
    RunSeconds(DesktopAdProvider::kRewardedVideoSeconds - 0.5);
    EXPECT_EQ(listener->rewards, 0);
    RunSeconds(1);
    EXPECT_EQ(listener->rewards, 1);
    EXPECT_EQ(provider->Current(), DesktopAdProvider::Ad::None);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Reward ad was completed successfully."));
    // The manager that answered is the one the game made, on the node the provider names.
    EXPECT_EQ(QuorinAdManager::Instance()->Node()->Name(), "QuorinAdManager");

    RunSeconds(10);
    EXPECT_EQ(listener->rewards, 1);
}

TEST_F(DesktopAdProviderTest, AVideoClosedEarlyAndAnInterstitialRewardNothing) {
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    RunSeconds(2);
    provider->Close();
    EXPECT_EQ(provider->Current(), DesktopAdProvider::Ad::None);

    QuorinAdManager::Instance()->OnShowInterstitialAd();
    EXPECT_EQ(provider->Current(), DesktopAdProvider::Ad::Interstitial);
    RunSeconds(DesktopAdProvider::kInterstitialSeconds + 1);
    EXPECT_EQ(provider->Current(), DesktopAdProvider::Ad::None);
    RunSeconds(10);
    EXPECT_EQ(listener->rewards, 0);
}

TEST_F(DesktopAdProviderTest, AVideoClosedInTheFrameItEndsStillRewards) {
    // The window reads the player's input before the provider follows the clock: a close in
    // the frame the video ends comes before the provider has seen the end.
    Restart();
    Runtime::AddStageHook(FrameStage::Input, [this] {
        if (provider && provider->Current() != DesktopAdProvider::Ad::None && provider->SecondsLeft() == 0)
            provider->Close();
    });
    provider = DesktopAdProvider::Install(testing::kAdClass);
    listener = SceneNode::Create("PlayArea")->AddComponent<RewardListener>();
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    RunSeconds(DesktopAdProvider::kRewardedVideoSeconds + 1);
    EXPECT_EQ(listener->rewards, 1);
}

TEST_F(DesktopAdProviderTest, ARequestWhileAnAdShowsIsDropped) {
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    RunSeconds(1);
    LogCapture log;
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    QuorinAdManager::Instance()->OnShowInterstitialAd();
    EXPECT_THAT(log.Lines(LogLevel::Warning),
                ::testing::ElementsAre("Ad provider: a rewarded video is showing; a rewarded video was not shown.",
                                       "Ad provider: a rewarded video is showing; an interstitial was not shown."));
    // The first video keeps its own end: one reward, four seconds on.
    RunSeconds(DesktopAdProvider::kRewardedVideoSeconds - 1 + 0.1);
    EXPECT_EQ(listener->rewards, 1);
    RunSeconds(10);
    EXPECT_EQ(listener->rewards, 1);
}

// Behind an ad the game stands still, and the ad gives back only time: the time scale the
// game sets, before the ad or during it (the stop button asks for an ad and restarts the level
// in one click), is the one that holds once the ad closes.
TEST_F(DesktopAdProviderTest, AnAdHoldsTheGameStillAndLeavesItsTimeScaleToTheGame) {
    struct Case {
        const char* what;
        void (*before)();
        void (*during)();
        float scaleAfter;
    };
    const Case cases[] = {
        {"play goes on after the ad", [] { App::GameMgr()->StartGame(); }, [] {}, 1},
        {"a game stopped before the ad stays stopped", [] { App::GameMgr()->StopGame(); }, [] {}, 0},
        {"a stop during the ad is not undone", [] { App::GameMgr()->StartGame(); }, [] { App::GameMgr()->StopGame(); },
         0},
        {"a start during the ad waits for its end", [] { App::GameMgr()->StopGame(); },
         [] { App::GameMgr()->StartGame(); }, 1},
        {"a slowed game stays slowed", [] { FrameClock::SetTimeScale(0.5f); }, [] {}, 0.5f},
    };
    for (const Case& c : cases) {
        SetUp();
        c.before();
        QuorinAdManager::Instance()->OnShowInterstitialAd();
        RunFrames(1);
        const double frozenAt = FrameClock::TimeAsDouble();
        c.during();
        RunSeconds(DesktopAdProvider::kInterstitialCloseAfter);
        EXPECT_EQ(FrameClock::TimeAsDouble(), frozenAt) << c.what << ": scaled time stands still behind the ad";
        provider->Close();
        ASSERT_EQ(provider->Current(), DesktopAdProvider::Ad::None) << c.what;
        EXPECT_FLOAT_EQ(FrameClock::TimeScale(), c.scaleAfter) << c.what;
        RunFrames(6);
        EXPECT_NEAR(FrameClock::TimeAsDouble() - frozenAt, 0.1 * c.scaleAfter, 1e-6) << c.what;
    }
}

// The same hold headless, where every ad runs to its end: a frame task of the game waiting
// one second waits five more behind a video, and a reward ends the hold as a close does.
TEST_F(DesktopAdProviderTest, AGameTaskWaitsOutTheAdBehindIt) {
    struct Waiter : NodeBehaviour {
        double doneAt = -1;
        FrameTask Wait() {
            co_await WaitSeconds(1);
            doneAt = FrameClock::UnscaledTimeAsDouble();
        }
    };
    App::GameMgr()->StartGame();
    auto* waiter = SceneNode::Create("Waiter")->AddComponent<Waiter>();
    waiter->StartTask(waiter->Wait());
    RunSeconds(0.5);
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    RunSeconds(DesktopAdProvider::kRewardedVideoSeconds + 1);
    EXPECT_EQ(listener->rewards, 1);
    EXPECT_FALSE(FrameClock::ScaledTimeHeld());
    EXPECT_NEAR(waiter->doneAt, 1 + DesktopAdProvider::kRewardedVideoSeconds, 0.05);
}

TEST_F(DesktopAdProviderTest, AnInterstitialCannotBeClosedInItsFirstTwoSeconds) {
    QuorinAdManager::Instance()->OnShowInterstitialAd();
    RunSeconds(DesktopAdProvider::kInterstitialCloseAfter - 0.1);
    EXPECT_FALSE(provider->Closable());
    provider->Close();
    EXPECT_EQ(provider->Current(), DesktopAdProvider::Ad::Interstitial);
    RunSeconds(0.2);
    EXPECT_TRUE(provider->Closable());
    provider->Close();
    EXPECT_EQ(provider->Current(), DesktopAdProvider::Ad::None);
    EXPECT_FALSE(provider->Closable());
}

TEST_F(DesktopAdProviderTest, AnUnknownMethodIsNotAnswered) {
    EXPECT_FALSE(provider->CallStatic("ShowBannerAds", {}));
    EXPECT_EQ(provider->Current(), DesktopAdProvider::Ad::None);
}

// The provider follows every frame; with or without an ad showing that costs no allocation.
TEST_F(DesktopAdProviderTest, FollowingTheFramesAllocatesNothing) {
    RunFrames(2);
    size_t idle;
    {
        testing::AllocationCounter counter;
        RunFrames(30);
        idle = counter.Count();
    }
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    RunFrames(2);
    size_t showing;
    {
        testing::AllocationCounter counter;
        RunFrames(30);
        showing = counter.Count();
    }
    ASSERT_EQ(provider->Current(), DesktopAdProvider::Ad::RewardedVideo);
    EXPECT_EQ(idle, 0u);
    EXPECT_EQ(showing, 0u);
}

}  // namespace
}  // namespace quorin
