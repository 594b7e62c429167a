// The bot of --autoplay on the main scene made by the tests, with the playable loading and
// result panels and the desktop ad provider, as the launcher runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/App.h"
#include "core/ResPath.h"
#include "desktop/AutoPlayer.h"
#include "desktop/ButtonPaths.h"
#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "gameplay/GameManager.h"
#include "gameplay/KeyController.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "panels/PanelManager.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/ui/UIEventSystem.h"
#include "support/AllocationCounter.h"
#include "tests/gameplay/MainSceneFixture.h"
#include "tests/gameplay/PlayPanels.h"

namespace quorin {
namespace {

using Ad = DesktopAdProvider::Ad;

// What a run leaves to compare.
struct Outcome {
    int levelsWon = 0;
    int keysHit = 0;
    int keysMissed = 0;
    int level = 0;
    float score = 0;
    AutoPlayer::Presses presses;
    // Frames of the direction presses: the bot's timing.
    std::vector<uint64_t> pressFrames;
    // Type and x of every key spawned in level 1 before its win: the game's own draws.
    std::vector<std::pair<int, float>> firstLevelKeys;

    // The keys of level 1 agree up to the earlier of the two wins.
    bool SameFirstKeys(const Outcome& other) const {
        const size_t common = std::min(firstLevelKeys.size(), other.firstLevelKeys.size());
        return std::equal(firstLevelKeys.begin(), firstLevelKeys.begin() + static_cast<std::ptrdiff_t>(common),
                          other.firstLevelKeys.begin());
    }
    bool SameTallies(const Outcome& other) const {
        return levelsWon == other.levelsWon && keysHit == other.keysHit && keysMissed == other.keysMissed &&
               level == other.level && score == other.score && presses.directions == other.presses.directions &&
               presses.starts == other.presses.starts && presses.continues == other.presses.continues;
    }
};

class AutoPlayerTest : public testing::MainSceneTest {
protected:
    std::shared_ptr<DesktopAdProvider> provider;
    Handle<DesktopAdScreen> adScreen;
    AutoPlayer* bot = nullptr;

    static QuorinManager& keys() { return *QuorinManager::Instance(); }
    static GameManager& game() { return *App::GameMgr(); }
    static LevelManager& levels() { return *App::levelMgr(); }

    // A fresh game on `gameSeed` with the bot on `options` (none without), run until the
    // archive is in.
    void NewGame(uint32_t gameSeed, std::optional<AutoPlayer::Options> options) {
        Restart();
        // The desktop provider answers under the ad class the test settings name.
        provider = DesktopAdProvider::Install(kAdClass);
        adScreen = DesktopAdScreen::Create(provider);
        Random::SetSeed(gameSeed);
        bot = nullptr;
        if (options) {
            options->adScreen = adScreen;
            bot = AutoPlayer::Create(*options);
        }
        ASSERT_TRUE(LoadGame(testing::PlayableAssets()));
    }

    static SceneNode* Panel(std::string_view name) {
        auto found = App::PanelMgr()->panelDictionary.find(name);
        return found == App::PanelMgr()->panelDictionary.end() ? nullptr : found->second.get();
    }
    static bool Shown(std::string_view name) { return Panel(name) && Panel(name)->ActiveInHierarchy(); }
    static bool AKeyWaits() {
        for (const Handle<RectLayout>& rect : keys().activesKey) {
            auto* key = rect ? rect->Node()->GetComponent<KeyController>() : nullptr;
            if (key && key->IsReadyToHit()) return true;
        }
        return false;
    }
    static int PressCount(const AutoPlayer::Presses& presses) {
        return presses.directions + presses.starts + presses.continues + presses.adCloses;
    }

    // Without the bot, the test plays at once, every frame, as fast as the buttons allow.
    static void PlayInstantly() {
        UIEventSystem& events = *UIEventSystem::Current();
        for (std::string_view panelButton : {ButtonPaths::kStart, ButtonPaths::kContinue}) {
            if (UIEventSystem::PressableButton(panelButton)) events.ClickButton(panelButton);
        }
        for (const Handle<RectLayout>& rect : keys().activesKey) {
            auto* key = rect ? rect->Node()->GetComponent<KeyController>() : nullptr;
            if (!key || !key->IsReadyToHit()) continue;
            const std::string_view direction = ButtonPaths::kDirections[static_cast<size_t>(key->GetKeyType() - 1)];
            if (UIEventSystem::PressableButton(direction)) events.ClickButton(direction);
            break;
        }
    }

    // Frames of play, with what the outcome keeps recorded after each.
    Outcome Play(int frames) {
        Outcome outcome;
        std::vector<std::pair<Handle<KeyController>, uint32_t>> seen;
        for (int frame = 0; frame < frames; ++frame) {
            if (!bot) PlayInstantly();
            const int pressedBefore = bot ? bot->Pressed().directions : 0;
            RunFrames(1);
            if (bot && bot->Pressed().directions != pressedBefore)
                outcome.pressFrames.push_back(FrameClock::FrameCount());
            const bool beforeFirstWin = levels().levelsWon == 0;
            for (const Handle<RectLayout>& rect : keys().activesKey) {
                auto* key = rect ? rect->Node()->GetComponent<KeyController>() : nullptr;
                if (!key) continue;
                const std::pair<Handle<KeyController>, uint32_t> life{key, key->Life()};
                if (std::find(seen.begin(), seen.end(), life) != seen.end()) continue;
                seen.push_back(life);
                if (beforeFirstWin) outcome.firstLevelKeys.emplace_back(key->GetKeyType(), rect->AnchoredPosition().x);
            }
        }
        outcome.levelsWon = levels().levelsWon;
        outcome.keysHit = keys().keysHit;
        outcome.keysMissed = keys().keysMissed;
        outcome.level = levels().currentLevel;
        outcome.score = levels().currentScore;
        if (bot) outcome.presses = bot->Pressed();
        return outcome;
    }
};

TEST_F(AutoPlayerTest, StartsTheLevelHitsEachWaitingKeyWithItsDirectionAndContinuesAfterTheWin) {
    NewGame(7, AutoPlayer::Options{.seed = 1, .adScreen = {}});
    ASSERT_TRUE(RunFramesUntil([] { return Shown(ResPath::Panel_load); }));
    EXPECT_TRUE(game().isGameStopped);

    // Up to the win, every press is a hit: six points and one key more hit each time.
    int frames = 0;
    int keysSeenWaiting = 0;
    while (!game().isWin && frames < 60 * 120) {
        const int pressed = bot->Pressed().directions;
        const float score = levels().currentScore;
        const int hit = keys().keysHit;
        keysSeenWaiting += AKeyWaits();
        RunFrames(1);
        ++frames;
        const int pressedNow = bot->Pressed().directions - pressed;
        ASSERT_LE(pressedNow, 1) << "one press a frame";
        EXPECT_FLOAT_EQ(levels().currentScore - score, 6.0f * static_cast<float>(pressedNow));
        EXPECT_EQ(keys().keysHit - hit, pressedNow);
    }
    ASSERT_TRUE(game().isWin) << "level 1 (target 30) is won by the bot";
    EXPECT_GT(keysSeenWaiting, 0);
    EXPECT_EQ(bot->Pressed().starts, 1);
    EXPECT_EQ(bot->Pressed().directions, 5);
    EXPECT_EQ(keys().keysHit, 5);
    EXPECT_EQ(keys().keysMissed, 0) << "every key of level 1 was hit in its window";
    EXPECT_EQ(levels().levelsWon, 1);

    // The result panel, continue, and level 2 started from its loading panel.
    ASSERT_TRUE(RunFramesUntil([] { return levels().currentLevel == 2 && !game().isGameStopped; }));
    EXPECT_EQ(bot->Pressed().continues, 1);
    EXPECT_EQ(bot->Pressed().starts, 2);
    EXPECT_FLOAT_EQ(levels().targetScore, 60);
    EXPECT_FALSE(Shown(ResPath::Panel_result));
}

TEST_F(AutoPlayerTest, ASeedReplaysTheRunAndAnotherSeedMovesOnlyTheBotsPresses) {
    constexpr int kFrames = 60 * 75;  // level 1, its result panel and part of level 2
    NewGame(7, AutoPlayer::Options{.seed = 1, .adScreen = {}});
    const Outcome first = Play(kFrames);
    NewGame(7, AutoPlayer::Options{.seed = 1, .adScreen = {}});
    const Outcome again = Play(kFrames);
    NewGame(7, AutoPlayer::Options{.seed = 2, .adScreen = {}});
    const Outcome other = Play(kFrames);
    NewGame(7, std::nullopt);
    const Outcome withoutBot = Play(kFrames);

    ASSERT_GE(first.levelsWon, 1);
    EXPECT_TRUE(first.SameTallies(again));
    EXPECT_EQ(first.pressFrames, again.pressFrames);
    EXPECT_EQ(first.firstLevelKeys, again.firstLevelKeys);

    // Another seed presses at other moments...
    EXPECT_NE(first.pressFrames, other.pressFrames);
    // ...but the game draws the same keys as with the other seed and as without any bot: up to
    // the earlier win, the same types at the same places.
    ASSERT_GE(withoutBot.firstLevelKeys.size(), 5u) << "level 1 needs five keys";
    EXPECT_TRUE(first.SameFirstKeys(other));
    EXPECT_TRUE(first.SameFirstKeys(withoutBot));
    EXPECT_TRUE(other.SameFirstKeys(withoutBot));
}

TEST_F(AutoPlayerTest, NeverPressesACoveredButtonAndWaitsOutTheAdsHeadless) {
    LogCapture log;
    NewGame(3, AutoPlayer::Options{.seed = 5, .adScreen = {}});
    int framesWithAd = 0;
    int keysWaitingUnderAPanel = 0;
    int frames = 0;
    // Three levels, each won and continued.
    while (bot->Pressed().continues < 3 && frames < 60 * 240) {
        const AutoPlayer::Presses before = bot->Pressed();
        const bool ad = adScreen->Shown() != Ad::None;
        const bool covered = Shown(ResPath::Panel_result) || Shown(ResPath::Panel_load);
        const bool keyWaits = AKeyWaits();
        RunFrames(1);
        ++frames;
        if (ad) {
            ++framesWithAd;
            EXPECT_EQ(PressCount(bot->Pressed()), PressCount(before)) << "nothing is pressed under an ad";
        }
        if (covered && keyWaits) {
            ++keysWaitingUnderAPanel;
            EXPECT_EQ(bot->Pressed().directions, before.directions) << "the panel covers the direction buttons";
        }
    }
    ASSERT_EQ(bot->Pressed().continues, 3);
    EXPECT_EQ(levels().levelsWon, 3);
    ASSERT_GT(framesWithAd, 0) << "an interstitial came after a win";
    ASSERT_GT(keysWaitingUnderAPanel, 0) << "keys of a won level wait under the result panel";
    EXPECT_EQ(bot->Pressed().adCloses, 0) << "headless, ads run out";
    EXPECT_EQ(keys().keysHit, bot->Pressed().directions) << "every press it made was a hit";
    EXPECT_THAT(log.Lines(LogLevel::Warning), ::testing::IsEmpty()) << "no press was refused";
}

TEST_F(AutoPlayerTest, InTheWindowItClosesAnInterstitialAndLetsAVideoRunOut) {
    NewGame(3, AutoPlayer::Options{.seed = 5, .adScreen = {}, .closesInterstitials = true});
    for (int frame = 0; frame < 60 * 240 && bot->Pressed().adCloses == 0; ++frame) RunFrames(1);
    ASSERT_EQ(bot->Pressed().adCloses, 1) << "an interstitial came after a win";
    EXPECT_EQ(provider->Current(), Ad::None);
    EXPECT_LT(FrameClock::UnscaledTimeAsDouble() - FrameClock::TimeAsDouble(), DesktopAdProvider::kInterstitialSeconds)
        << "closed before it ran out";

    // A video (as the ad button asks for one) is neither skipped nor closed: it plays to its end.
    LogCapture log;
    const int closes = bot->Pressed().adCloses;
    provider->CallStatic("ShowRewardVideoAds", {});
    RunFrames(static_cast<int>(DesktopAdProvider::kRewardedVideoSeconds * 60) + 2);
    EXPECT_EQ(provider->Current(), Ad::None);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Ad provider: the rewarded video was watched to the end."));
    EXPECT_EQ(bot->Pressed().adCloses, closes);
}

TEST_F(AutoPlayerTest, LookingAtTheGameAllocatesNothing) {
    NewGame(7, AutoPlayer::Options{.seed = 1, .adScreen = {}});
    // The bot's steps are taken by the test, so each can be counted apart from the game's frame.
    bot->SetEnabled(false);
    int looks = 0;
    for (int frame = 0; frame < 60 * 40 && levels().levelsWon == 0; ++frame) {
        RunFrames(1);
        const int before = PressCount(bot->Pressed());
        testing::AllocationCounter counter;
        bot->Step();
        // A press runs the game's click, which may allocate; the bot's own looking may not.
        if (PressCount(bot->Pressed()) == before) {
            EXPECT_EQ(counter.Count(), 0u) << "frame " << FrameClock::FrameCount();
            ++looks;
        }
    }
    EXPECT_EQ(levels().levelsWon, 1);
    EXPECT_GT(looks, 60);
}

}  // namespace
}  // namespace quorin
