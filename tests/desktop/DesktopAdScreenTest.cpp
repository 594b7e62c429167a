/*
 * Exercises the ad screen as the player meets it, from the request for an ad to the moment the
 * game takes input again. An ad is asked for through the ad manager or the game manager, and the
 * screen follows the provider on the next frame, so the tests run a frame after a request before
 * they look at nodes or buttons. Clicks enter through the event system, keys and pad buttons
 * through the SDL input. A press that reaches the game beneath leaves its button's name in the
 * journal, and the listener of the base fixture counts the rewards.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DesktopAdWorld.h"
#include "ads/QuorinAdManager.h"
#include "app/ButtonKeys.h"
#include "desktop/DesktopAdScreen.h"
#include "gameplay/GameManager.h"
#include "platform/bridge/JavaClassBridge.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/sdl/SdlInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "platform/ui/UIEventSystem.h"
#include "support/AllocationCounter.h"
#include "support/SdlEvents.h"
#include "support/TestCanvas.h"
#include "support/TestSprites.h"

namespace quorin {
namespace {

using Ad = DesktopAdProvider::Ad;
using testing::Journal;
using testing::Key;
using testing::KeyUp;
using testing::PadButton;

// The desktop game with its ad screen over a play area: the up button of the main scene, the
// start button of the loading panel, the window's keys as the launcher wires them.
class DesktopAdScreenTest : public testing::DesktopAdWorldTest {
protected:
    // The base set-up has to come first, since it installs the provider that the screen is created
    // with. The two game buttons sit on separate layers at known canvas points, so a test can tell
    // by position and by name which of them an input reached.
    void SetUp() override {
        DesktopAdWorldTest::SetUp();
        events = SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
        SceneNode* canvas = testing::CreateStretchedCanvas();
        SceneNode* mid = SceneNode::Create("Layer_mid", canvas);
        mid->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
        MakeButton("btn_up", {405, 170}, mid);
        SceneNode* top = SceneNode::Create("Layer_top", canvas);
        top->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
        SceneNode* load = SceneNode::Create("PanelLoad(Clone)", top);
        load->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
        MakeButton("btn_start", {540, 300}, load);
        screen = DesktopAdScreen::Create(provider);
        // The input asks the screen through this hook. The handle is tested before the call, so a
        // screen that is gone covers nothing.
        input.gameCovered = [this] { return screen && screen->HoldsEscape(); };
    }

    // Takes the centre in canvas coordinates and turns it into an offset from the middle of a 1080
    // by 1920 parent: {405, 170} becomes {-135, -790}. The name is captured by value because the
    // listener outlives this call.
    void MakeButton(const std::string& name, Vec2 centre, SceneNode* parent) {
        SceneNode* node = SceneNode::Create(name, parent);
        auto* layout = node->AddComponent<RectLayout>();
        layout->SetSizeDelta({200, 200});
        layout->SetAnchoredPosition({centre.x - 540, centre.y - 960});
        node->AddComponent<Button>()->onClick.AddListener([this, name] { journal.push_back(name); });
    }

    SceneNode* AdNode(std::string_view path) { return UIEventSystem::FindByPath(path); }
    // A path that leads to no node counts as not on screen. The check goes through the hierarchy,
    // so a button that is active itself but lies under a hidden parent is not on screen either.
    bool OnScreen(std::string_view path) {
        SceneNode* node = AdNode(path);
        return node && node->ActiveInHierarchy();
    }
    // The ad's button's centre on the canvas.
    Vec2 CentreOf(std::string_view path) {
        // Corners 0 and 2 lie diagonally opposite each other, so their mean is the centre of the
        // quad.
        WorldQuad quad = AdNode(path)->GetComponent<RectLayout>()->WorldCorners();
        return (quad.corners[0] + quad.corners[2]) * 0.5f;
    }

    UIEventSystem* events = nullptr;
    Handle<DesktopAdScreen> screen;
    SdlInput input{kButtonKeys};
};

TEST_F(DesktopAdScreenTest, TheScreenComesWithTheAdOnTopOfEverythingAndGoesWithIt) {
    SceneNode* root = screen->Node();
    // This root is made after the screen and kept across scene loads like it, so it starts out as
    // the later sibling. The index check below holds only if the screen moves itself to the end
    // when an ad opens.
    SceneNode::Create("LaterKeptRoot")->KeepAcrossSceneLoads();
    EXPECT_FALSE(root->ActiveSelf());
    EXPECT_EQ(UIEventSystem::ButtonAt({405, 170})->Node()->Name(), "btn_up");

    QuorinAdManager::Instance()->OnShowInterstitialAd();
    RunFrames(1);
    EXPECT_EQ(screen->Shown(), Ad::Interstitial);
    EXPECT_TRUE(root->ActiveSelf());
    EXPECT_EQ(root->SiblingIndex(), SceneManager::KeptScene().RootCount() - 1) << "drawn after every other root";
    EXPECT_EQ(AdNode("DesktopAdScreen/Panel/Title")->GetComponent<TextLabel>()->text, "Advertisement");
    EXPECT_EQ(UIEventSystem::ButtonAt({405, 170}), nullptr) << "the dimmed game takes no press";

    RunSeconds(DesktopAdProvider::kInterstitialSeconds);
    EXPECT_EQ(provider->Current(), Ad::None) << "an interstitial nobody closes ends by itself";
    EXPECT_EQ(screen->Shown(), Ad::None);
    EXPECT_FALSE(root->ActiveSelf());
    EXPECT_EQ(UIEventSystem::ButtonAt({405, 170})->Node()->Name(), "btn_up");

    // A second ad of the other kind shows that the title is set for each ad and not left over from
    // the last one.
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    RunFrames(1);
    EXPECT_EQ(AdNode("DesktopAdScreen/Panel/Title")->GetComponent<TextLabel>()->text, "Rewarded video");
}

// The close button appears after two seconds of real time, even with the game stopped, and
// is not there to click before.
TEST_F(DesktopAdScreenTest, AnInterstitialsCloseButtonAppearsAfterTwoSecondsOfRealTime) {
    App::GameMgr()->StopGame();
    QuorinAdManager::Instance()->OnShowInterstitialAd();
    // One frame lets the screen open and lay itself out. The centre is read while the button is
    // still hidden, so the same point serves for the clicks that come too early and for the one
    // that counts.
    const Vec2 close = [this] {
        RunFrames(1);
        return CentreOf(DesktopAdScreen::kClosePath);
    }();
    struct Step {
        double seconds;  // since the ad opened
        bool closeShown;
        const char* countdown;
    };
    // The countdown rounds the remaining time up. With two seconds to wait, 0.5 s leaves 1.5 and
    // reads 2, while 1.5 s leaves 0.5 and 1.95 s leaves 0.05, which both read 1. It therefore does
    // not show 0 before the button appears.
    const Step steps[] = {{0.5, false, "Close in 2"},
                          {1.5, false, "Close in 1"},
                          {1.95, false, "Close in 1"},
                          {2.05, true, "Close it to play on"}};
    // The frame run to find the button already counts towards the ad's time, as does the frame
    // after each early click. Keeping both in this tally makes every step land on its stated
    // second.
    double at = 1.0 / 60;
    for (const Step& step : steps) {
        RunSeconds(step.seconds - at);
        at = step.seconds;
        EXPECT_EQ(OnScreen(DesktopAdScreen::kClosePath), step.closeShown) << step.seconds;
        EXPECT_EQ(screen->CountdownText(), step.countdown) << step.seconds;
        EXPECT_FALSE(OnScreen(DesktopAdScreen::kSkipPath)) << "an interstitial has nothing to skip";
        if (!step.closeShown) {
            events->Click(close);
            RunFrames(1);
            at += 1.0 / 60;
            EXPECT_EQ(provider->Current(), Ad::Interstitial) << "a click where the close button will be";
        }
    }
    EXPECT_TRUE(events->Click(close));
    RunFrames(1);
    EXPECT_EQ(provider->Current(), Ad::None);
    EXPECT_EQ(screen->Shown(), Ad::None);
    EXPECT_TRUE(journal.empty());
}

TEST_F(DesktopAdScreenTest, ASkippedVideoRewardsNothingAndAFullOneRewardsOnce) {
    App::GameMgr()->OnAdHandel();
    RunFrames(1);
    EXPECT_EQ(screen->CountdownText(), "Reward in 5");
    EXPECT_TRUE(OnScreen(DesktopAdScreen::kSkipPath)) << "a video may be skipped from the start";
    EXPECT_FALSE(OnScreen(DesktopAdScreen::kClosePath));
    RunSeconds(2);
    EXPECT_EQ(screen->CountdownText(), "Reward in 3");
    // One frame and two seconds have passed, about 2.017 of 5 seconds, which gives a fill of 0.403
    // and explains the tolerance of 0.01.
    const float filled = AdNode("DesktopAdScreen/Panel/Progress/Bar")->GetComponent<ImageView>()->fillFraction;
    EXPECT_NEAR(filled, 2.0 / 5, 0.01);
    EXPECT_TRUE(events->Click(CentreOf(DesktopAdScreen::kSkipPath)));
    RunFrames(1);
    EXPECT_EQ(screen->Shown(), Ad::None);
    RunSeconds(10);
    EXPECT_EQ(listener->rewards, 0);

    // The reward stays pending after a skip, as on the phone; a video watched to the end
    // reports it once.
    App::GameMgr()->isReward = false;
    LogCapture log;
    App::GameMgr()->OnAdHandel();
    RunSeconds(DesktopAdProvider::kRewardedVideoSeconds + 0.1);
    EXPECT_EQ(listener->rewards, 1);
    EXPECT_EQ(screen->Shown(), Ad::None);
    RunSeconds(10);
    EXPECT_EQ(listener->rewards, 1);
    const std::vector<std::string> lines = log.Lines(LogLevel::Info);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Reward ad was completed successfully."), 1);
}

// While an ad is up the pointer, the keys and the gamepad reach only the ad's buttons: Space,
// Enter and A close an interstitial once it may be closed; Escape and B close it or skip a
// video; Space never skips, as a skip costs the reward.
TEST_F(DesktopAdScreenTest, InputReachesOnlyTheAdWhileItIsUp) {
    std::vector<std::string> warnings;
    // The sink writes into a local vector through a reference, so it has to be removed before the
    // test returns.
    const int sink = Log::AddSink([&](LogLevel level, std::string_view text) {
        if (level != LogLevel::Info) warnings.emplace_back(text);
    });
    QuorinAdManager::Instance()->OnShowInterstitialAd();
    RunFrames(1);
    events->Click({405, 170});
    for (SDL_Keycode key : {SDLK_UP, SDLK_w, SDLK_SPACE, SDLK_RETURN, SDLK_ESCAPE}) {
        input.Handle(Key(key));
        input.Handle(KeyUp(key));
    }
    input.Handle(PadButton(SDL_CONTROLLER_BUTTON_DPAD_UP));
    input.Handle(PadButton(SDL_CONTROLLER_BUTTON_A));
    // The message is only built when the expectation fails, so the front of the journal is read
    // only if there is an entry.
    EXPECT_TRUE(journal.empty()) << "the game under the ad heard " << journal.front();
    EXPECT_EQ(provider->Current(), Ad::Interstitial) << "the close button has not appeared yet";
    EXPECT_FALSE(Runtime::QuitRequested()) << "Escape does not quit from under an ad";

    // Together with the frame already run this passes the two seconds, so the same Space that did
    // nothing above now closes the ad.
    RunSeconds(DesktopAdProvider::kInterstitialCloseAfter);
    input.Handle(Key(SDLK_SPACE));
    EXPECT_EQ(provider->Current(), Ad::None) << "Space closes the interstitial";
    // The provider drops the ad at once, but the screen needs a frame to follow it before the next
    // request.
    RunFrames(1);

    App::GameMgr()->OnAdHandel();
    RunFrames(1);
    for (SDL_Keycode key : {SDLK_SPACE, SDLK_RETURN, SDLK_KP_ENTER}) input.Handle(Key(key));
    input.Handle(PadButton(SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(provider->Current(), Ad::RewardedVideo) << "the keys of going on do not skip";
    input.Handle(PadButton(SDL_CONTROLLER_BUTTON_B));
    EXPECT_EQ(provider->Current(), Ad::None) << "B skips";
    RunFrames(1);

    // The skipped video left the reward pending, and while the flag is set the game manager asks
    // for no further video.
    App::GameMgr()->isReward = false;
    App::GameMgr()->OnAdHandel();
    RunFrames(1);
    input.Handle(Key(SDLK_ESCAPE));
    EXPECT_EQ(provider->Current(), Ad::None) << "so does Escape";
    EXPECT_FALSE(Runtime::QuitRequested());
    RunFrames(1);

    // The arrow, the W key and the pad each press the up button once, which gives the three equal
    // entries in the journal. Space then adds the start button.
    for (SDL_Keycode key : {SDLK_UP, SDLK_w}) {
        input.Handle(Key(key));
        input.Handle(KeyUp(key));
    }
    input.Handle(PadButton(SDL_CONTROLLER_BUTTON_DPAD_UP));
    input.Handle(Key(SDLK_SPACE));
    EXPECT_EQ(journal, (Journal{"btn_up", "btn_up", "btn_up", "btn_start"}))
        << "with the ad gone the same keys and pad buttons reach the game again";
    RunSeconds(DesktopAdScreen::kEscapeGraceSeconds + 0.05);
    input.Handle(Key(SDLK_ESCAPE));
    EXPECT_TRUE(Runtime::QuitRequested());
    Log::RemoveSink(sink);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(listener->rewards, 0);
}

// An interstitial runs out by itself; an Escape meant for it that lands just after must not end
// the game, one a moment later does.
TEST_F(DesktopAdScreenTest, EscapeJustAfterAnAdRanOutDoesNotQuit) {
    QuorinAdManager::Instance()->OnShowInterstitialAd();
    // The ad ended about 0.05 seconds ago, well inside the grace period, so the first Escape is
    // still taken as meant for the ad.
    RunSeconds(DesktopAdProvider::kInterstitialSeconds + 0.05);
    ASSERT_EQ(screen->Shown(), Ad::None);
    input.Handle(Key(SDLK_ESCAPE));
    EXPECT_FALSE(Runtime::QuitRequested());
    RunSeconds(DesktopAdScreen::kEscapeGraceSeconds + 0.05);
    input.Handle(Key(SDLK_ESCAPE));
    EXPECT_TRUE(Runtime::QuitRequested());
}

// Without sprites the screen is drawn in plain colours with words on its buttons; with the
// resource folder's, the buttons are their sprites.
TEST_F(DesktopAdScreenTest, TheScreenUsesTheScenesSpritesWhenThereAreAny) {
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    RunFrames(1);
    // This pointer is used again for the second ad, which relies on the screen keeping its nodes
    // while it is hidden.
    auto* skipImage = AdNode(DesktopAdScreen::kSkipPath)->GetComponent<ImageView>();
    EXPECT_EQ(skipImage->sprite.get(), nullptr);
    EXPECT_EQ(AdNode(std::string(DesktopAdScreen::kSkipPath) + "/Word")->GetComponent<TextLabel>()->text, "Skip");
    provider->Close();
    RunFrames(1);

    testing::TestSprites sprites;
    SpriteAsset* skip = sprites.Add("Sprites/btn_skip", 380, 150);
    sprites.Add("Sprites/ad_panel", 900, 1100);
    AssetSource::UseForScenes(&sprites);
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    RunFrames(1);
    // The sprite source is a local object, so it is unhooked before it goes out of scope. The
    // image keeps the sprite it was given when the ad opened.
    AssetSource::UseForScenes(nullptr);
    EXPECT_EQ(skipImage->sprite.get(), skip);
    EXPECT_EQ(AdNode(std::string(DesktopAdScreen::kSkipPath) + "/Word")->GetComponent<TextLabel>()->text, "");
    EXPECT_EQ(AdNode("DesktopAdScreen/Panel/Stage")->GetComponent<ImageView>()->colour.a, 0)
        << "the card's sprite has the stage painted on";
}

// An ad playing on screen, countdown and dancing advert included, allocates nothing per frame.
TEST_F(DesktopAdScreenTest, FollowingAnAdAllocatesNothing) {
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    RunFrames(2);
    // Two frames have already opened the screen, so only the following is measured. In these three
    // seconds the countdown goes from 5 to 2, so the count covers its text changes too.
    testing::AllocationCounter counter;
    RunSeconds(3);
    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_EQ(screen->CountdownText(), "Reward in 2");
}

// The provider goes in the middle of a video. The fixture's pointer and the class registration are
// both given up, and the screen has to notice on its next frame without a closing call from the
// provider.
TEST_F(DesktopAdScreenTest, AScreenWhoseProviderIsGoneStaysHidden) {
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
    RunFrames(1);
    provider.reset();
    JavaClassBridge::UnregisterClass(testing::kAdClass);
    RunFrames(1);
    EXPECT_EQ(screen->Shown(), Ad::None);
    EXPECT_FALSE(screen->Node()->ActiveSelf());
    EXPECT_FALSE(FrameClock::ScaledTimeHeld()) << "a provider that goes gives the game its time back";
}

}  // namespace
}  // namespace quorin
