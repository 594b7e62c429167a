#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "ads/QuorinAdManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "desktop/DesktopAdProvider.h"
#include "gameplay/GameManager.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/DataFolders.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

constexpr const char* kAdClass = "com.quorin.dance.QuorinAdManager";

// Hears "OnRewardAds" as the play area and the result panel do.
class RewardListener : public NodeBehaviour {
public:
    int rewards = 0;
    void OnEventRewardAds(const EventArgs&) { ++rewards; }

protected:
    void OnEnabled() override {
        App::EventMgr()->AddListener("OnRewardAds", {this, &RewardListener::OnEventRewardAds});
    }
    void OnDisabled() override {
        if (App::EventMgr()) App::EventMgr()->RemoveListener("OnRewardAds", {this, &RewardListener::OnEventRewardAds});
    }
};

// The game as the desktop build runs it: the settings name the ad class, and the desktop
// provider answers under that name. The writable folder is the test's own too, so that no
// settings override in the player's own folder names another class.
class DesktopAdProviderTest : public testing::WorldTest {
protected:
    testing::TemporaryFolder readOnly;
    testing::TemporaryFolder writable;
    std::shared_ptr<DesktopAdProvider> provider;
    RewardListener* listener = nullptr;

    void Boot() override {
        DataFolders::SetReadOnly(readOnly.Path());
        DataFolders::SetWritable(writable.Path());
    }
    void SetUp() override {
        WorldTest::SetUp();
        readOnly.Write("settings.json", std::string(R"({"adClassName": ")") + kAdClass + R"("})");
        provider = DesktopAdProvider::Install(kAdClass);
        listener = SceneNode::Create("PlayArea")->AddComponent<RewardListener>();
    }

    // Frames at 1/60 s for that many seconds of real time.
    void RunSeconds(double seconds) { RunFrames(static_cast<int>(seconds * 60 + 0.5)); }
};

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
    provider = DesktopAdProvider::Install(kAdClass);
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
