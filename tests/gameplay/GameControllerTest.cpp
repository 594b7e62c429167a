/*
 * Plays the dance controller inside a built main scene and checks what each button press, ad
 * reward and level change leaves behind. A press runs from the UI event system into the
 * controller, which records the move, swaps and fades the icon, and hits a waiting key for 6
 * points; the key then goes back to the object pool. Rewards double scroll speed and halve the
 * spawn interval until a timed task restores them. The managers are shared singletons, so tests
 * load the game first and place their own keys. Timings are counted in frames of a sixtieth of a
 * second.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ads/QuorinAdManager.h"
#include "assets/ResManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "gameplay/FirstScene.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/KeyController.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/assets/AssetArchive.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIEventSystem.h"
#include "platform/ui/WorldQuad.h"
#include "pools/ObjectPool.h"
#include "support/AllocationCounter.h"
#include "support/LogPrinting.h"
#include "tests/gameplay/MainSceneFixture.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using testing::EventProbe;
using ::testing::IsEmpty;
using ::testing::Pair;

// Adds shortcuts to the objects under test and helpers that put a key into a known state without
// waiting for the spawner. The accessors dereference scene pointers and singletons, so call them
// only once the scene is built.
class GameControllerTest : public testing::MainSceneTest {
protected:
    GameController& controller() { return *scene.gameController; }
    FirstScene& first() { return *scene.firstScene; }
    // The managers are looked up on every call instead of being cached, so a test that calls
    // Restart() between cases holds no stale reference.
    static QuorinManager& keys() { return *QuorinManager::Instance(); }
    static GameManager& game() { return *App::GameMgr(); }
    static LevelManager& levels() { return *App::levelMgr(); }

    // Counts idle keys, not those in play. A dictionary without a "KeyPrefab" entry counts as 0,
    // and find() keeps the query from creating that entry.
    static size_t QueuedKeys() {
        auto& pools = App::objectPool()->poolDictionary;
        auto found = pools.find("KeyPrefab");
        return found == pools.end() ? 0 : found->second.Count();
    }
    // A key as the spawner leaves it: out of the pool, under the strip, listed as the newest;
    // `ready` when it has reached the bottom.
    KeyController* PlaceKey(int keyType, bool ready) {
        // Needs the key template, so the game must be loaded. Taking a node lowers QueuedKeys() by
        // one while the queue still has idle keys.
        SceneNode* node = App::objectPool()->GetObject(keys().keyPrefab);
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        node->SetParent(scene.keyParent, false);
        auto* key = node->GetComponent<KeyController>();
        // Tests number key types from 1 (1 up, 2 down, 3 left, 4 right) while InitData takes an
        // index from 0, so a left key, type 3, is passed as 2.
        key->InitData(keyType - 1);
        if (ready) key->SetAsReadyToHit();
        // Appending keeps the list ordered from oldest to newest, which is the order a press
        // searches.
        keys().activesKey.push_back(node->GetComponent<RectLayout>());
        return key;
    }
    // Both conditions are needed: a recycled key is switched off and also moved back under the
    // pool's own node. The KeyController pointer stays usable afterwards because recycling does
    // not destroy the node.
    static bool InPool(const KeyController& key) {
        const SceneNode* node = key.Node();
        return !node->ActiveSelf() && node->Parent() == App::objectPool()->Node();
    }
    // Maps the listed rects back to their controllers in list order, so ElementsAre checks the age
    // order as well as the contents.
    std::vector<KeyController*> Listed() {
        std::vector<KeyController*> listed;
        for (const Handle<RectLayout>& rect : keys().activesKey)
            listed.push_back(rect->Node()->GetComponent<KeyController>());
        return listed;
    }
    // Returns -1 when the icon has no FadeGroup, a value outside the alpha range, so a missing
    // group cannot pass for a fully transparent icon.
    float IconAlpha() {
        auto* group = scene.showDance->GetComponent<FadeGroup>();
        return group ? group->alpha : -1;
    }
    // Plays the part of the ad service reporting a finished video. It boosts only if a press of
    // "btn_ads" came before it and left a request pending.
    void Reward() { QuorinAdManager::Instance()->OnRewardAdsCompleted(); }
    // Runs frames until no effect is sounding, so that a later EffectsSounding() counts only the
    // sounds of the next press.
    void Quiet() {
        ASSERT_TRUE(RunFramesUntil([] { return EffectsSounding() == 0; }));
    }
};

// Follows the set-up in two stages: building the scene fills the controller's own fields, and the
// frames up to the loaded bundle run its start, which hands the scene's rects and faces to the key
// manager.
TEST_F(GameControllerTest, CreatedItFindsTheIconAndBuildsTheMoveMapAndAtStartWiresTheKeyManager) {
    WriteUiArchive();
    SpriteAsset* earlier = sprites.Add("earlier face", 100, 100);
    // Put in before the scene exists, so the later check can tell appending from replacing.
    keys().keySpritesList = {earlier};
    BuildScene();
    GameController& play = controller();
    EXPECT_TRUE(play.isInitFinish);
    EXPECT_EQ(play.layerTop.get(), scene.layerTop);
    EXPECT_EQ(play.showDance.get(), scene.showDance->GetComponent<ImageView>());
    // Both down moves share icons[1]; mirroring tells them apart on screen. The pairs are listed
    // in the map's sorted key order.
    const std::vector<Handle<SpriteAsset>>& icons = scene.icons;
    EXPECT_THAT(play.showDanceMap, ElementsAre(Pair("DownLeft", icons[1]), Pair("DownRight", icons[1]),
                                               Pair("Left", icons[2]), Pair("Right", icons[3]), Pair("Up", icons[0])));
    EXPECT_FALSE(keys().keyParentRect) << "wired at start, not before";

    // The archive loads over several frames, so everything checked below has to wait for the
    // bundle.
    ASSERT_TRUE(RunFramesUntil([] { return static_cast<bool>(ResManager::Instance()->uiAssetsBundle); }));
    EXPECT_EQ(play.resManager.get(), ResManager::Instance().get());
    EXPECT_EQ(play.gameManager.get(), GameManager::Instance().get());
    EXPECT_EQ(keys().keyParentRect.get(), scene.keyParent->GetComponent<RectLayout>());
    EXPECT_EQ(keys().effect1.get(), scene.bg->GetComponent<RectLayout>());
    EXPECT_EQ(keys().effect2.get(), scene.bg2->GetComponent<RectLayout>());
    std::vector<Handle<SpriteAsset>> faces{earlier};
    faces.insert(faces.end(), scene.faces.begin(), scene.faces.end());
    EXPECT_EQ(keys().keySpritesList, faces) << "appended to what was there";

    // "LoadAssetFinish": the key template out of the archive, with its pool of 10.
    EXPECT_EQ(keys().keyPrefab.Template(), ResManager::Instance()->uiAssetsBundle->Load<NodeTemplate>("KeyPrefab"));
    EXPECT_EQ(QueuedKeys(), 10u);
}

TEST_F(GameControllerTest, TheButtonsGiveTheirMovesAndTheDownIconIsMirroredOnlyAfterRight) {
    ASSERT_TRUE(LoadGame());
    // Three different values show which parts survive: x keeps its size 2 and changes only its
    // sign, y stays 3, and z ends up 0.
    scene.showDance->SetLocalScale({2, 3, 1});
    struct Step {
        const char* button;
        const char* move;
        int direction;
        size_t icon;
        bool mirrored;
    };
    // Left sets the direction to 1 and right to -1; up and down leave it alone, so "btn_down"
    // after right, or after right then up, gives "DownRight". No two neighbouring steps share an
    // icon, because a repeated icon is ignored and would keep its old mirroring.
    const Step steps[] = {
        {"btn_down", "DownLeft", 1, 1, false},  // at start
        {"btn_right", "Right", -1, 3, false},  {"btn_down", "DownRight", -1, 1, true},
        {"btn_up", "Up", -1, 0, false},        {"btn_down", "DownRight", -1, 1, true},
        {"btn_left", "Left", 1, 2, false},     {"btn_down", "DownLeft", 1, 1, false},
        {"btn_right", "Right", -1, 3, false},
    };
    auto expectShown = [&](const Step& step) {
        SCOPED_TRACE(std::string(step.button) + " -> " + step.move);
        GameController& play = controller();
        EXPECT_EQ(play.lastPressedKey, step.move);
        EXPECT_EQ(play.lastPressedTime, FrameClock::Time());
        EXPECT_EQ(play.curDirection, step.direction);
        const Handle<SpriteAsset>& icon = scene.icons[step.icon];
        EXPECT_EQ(play.currentSprite, icon);
        auto& image = *scene.showDance->GetComponent<ImageView>();
        EXPECT_EQ(image.sprite, icon);
        EXPECT_EQ(scene.showDance->GetComponent<RectLayout>()->SizeDelta(), image.NativeSize()) << "native size";
        EXPECT_TRUE(scene.showDance->ActiveSelf());
        EXPECT_EQ(scene.showDance->LocalScale(), (Vec3{step.mirrored ? -2.0f : 2.0f, 3, 0}));
    };
    for (const Step& step : steps) {
        Quiet();
        ASSERT_TRUE(Press(step.button));
        expectShown(step);
    }
    // Every start looks left again.
    StartLevel();
    // The last step of the table was "btn_right", which left the direction at -1, so the 1 here
    // can only come from the start.
    EXPECT_EQ(controller().curDirection, 1);
    ASSERT_TRUE(Press("btn_down"));
    expectShown({"btn_down", "DownLeft", 1, 1, false});
}

// Calls the controller directly and runs no frames in between, so a started fade stays in the task
// count and every sound is still playing when counted.
TEST_F(GameControllerTest, TheIconShownAlreadyAndMovesWithoutAnIconChangeNothing) {
    ASSERT_TRUE(LoadGame());
    GameController& play = controller();
    play.ShowDanceIcon("DownLeft");
    ASSERT_EQ(play.RunningTaskCount(), 1u);
    const Vec3 unmirrored = scene.showDance->LocalScale();

    // "DownRight" uses the same sprite as "DownLeft", so the call returns before it touches scale
    // or fade.
    play.ShowDanceIcon("DownRight");
    EXPECT_EQ(scene.showDance->LocalScale(), unmirrored) << "the same icon: not mirrored either";
    play.ShowDanceIcon("Spin");
    EXPECT_EQ(play.currentSprite, scene.icons[1]);
    EXPECT_EQ(play.RunningTaskCount(), 1u) << "no second fade";

    // A control that is no direction: the click, an empty move, the icon stays.
    UIEventSystem::Current()->SetSelected(scene.layerMid->Find("btn_stop"));
    play.OnBtnClick();
    EXPECT_EQ(play.lastPressedKey, "");
    EXPECT_EQ(play.currentSprite, scene.icons[1]);
    EXPECT_EQ(EffectsSounding(), 1);
    // Without a selection only the click plays and nothing is recorded.
    play.lastPressedKey = "Up";
    UIEventSystem::Current()->SetSelected(nullptr);
    play.OnBtnClick();
    EXPECT_EQ(play.lastPressedKey, "Up");
    EXPECT_EQ(EffectsSounding(), 2);

    // Hiding also clears currentSprite. Without that, the next call with the same sprite would
    // count as already shown and the icon would stay hidden.
    play.HideDanceIcon();
    EXPECT_FALSE(scene.showDance->ActiveSelf());
    EXPECT_FALSE(play.currentSprite);
    play.ShowDanceIcon("DownRight");
    EXPECT_TRUE(scene.showDance->ActiveSelf()) << "forgotten, so shown again";
    EXPECT_LT(scene.showDance->LocalScale().x, 0);
    // Hiding does not stop the first fade, and no frame has run to finish it, so the new one makes
    // two.
    EXPECT_EQ(play.RunningTaskCount(), 2u);
}

// The list starts as up, falling left, older left, newer left. The search has to pass over the
// wrong type and the key that is not ready before it reaches the older left key.
TEST_F(GameControllerTest, APressHitsTheOldestWaitingKeyOfItsTypeAndOnlyIt) {
    ASSERT_TRUE(LoadGame());
    KeyController* up = PlaceKey(1, true);
    KeyController* falling = PlaceKey(3, false);
    KeyController* older = PlaceKey(3, true);
    KeyController* newer = PlaceKey(3, true);
    // Taken after the four keys have left the pool, so one hit must raise the count by exactly
    // one.
    const size_t idle = QueuedKeys();

    ASSERT_TRUE(Press("btn_left"));
    EXPECT_EQ(levels().currentScore, 6);
    EXPECT_TRUE(InPool(*older)) << "straight back to the pool";
    EXPECT_EQ(QueuedKeys(), idle + 1);
    EXPECT_THAT(Listed(), ElementsAre(up, falling, newer));
    EXPECT_TRUE(newer->readyToHit);
    EXPECT_EQ(newer->Node()->Parent(), scene.keyParent);
    EXPECT_EQ(EffectsSounding(), 2) << "the click and the pickup";
    EXPECT_EQ(scene.scoreText->GetComponent<TextLabel>()->text, "6");

    Quiet();
    ASSERT_TRUE(Press("btn_left"));
    EXPECT_EQ(levels().currentScore, 12);
    EXPECT_EQ(EffectsSounding(), 2);
    EXPECT_TRUE(InPool(*newer));
    EXPECT_THAT(Listed(), ElementsAre(up, falling));
}

TEST_F(GameControllerTest, OnlyAWaitingKeyOfThePressedTypeScores) {
    struct Case {
        const char* label;
        int keyType;
        bool ready;
        // Pressed in order; only the last press may hit. "btn_right" comes before "btn_down" to
        // turn the direction, and it misses the type 2 key.
        std::vector<const char*> presses;
        bool hit;
    };
    const Case cases[] = {
        {"the key still falls", 3, false, {"btn_left"}, false},
        {"a key of another type", 1, true, {"btn_left"}, false},
        {"a down key and the left-hand down move", 2, true, {"btn_down"}, true},
        {"a down key and the right-hand down move", 2, true, {"btn_right", "btn_down"}, true},
        {"a right key", 4, true, {"btn_right"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh game, so neither score, direction nor listed keys carry over.
        Restart();
        ASSERT_TRUE(LoadGame());
        KeyController* key = PlaceKey(c.keyType, c.ready);
        for (const char* button : c.presses) {
            Quiet();
            ASSERT_TRUE(Press(button));
        }
        EXPECT_EQ(levels().currentScore, c.hit ? 6 : 0);
        EXPECT_EQ(InPool(*key), c.hit);
        EXPECT_EQ(keys().activesKey.size(), c.hit ? 0u : 1u);
        EXPECT_EQ(EffectsSounding(), c.hit ? 2 : 1) << "the pickup only for a hit";
    }
}

TEST_F(GameControllerTest, AHitThatWinsStillRecyclesItsKeyAndKeysLeftAfterTheWinStillScore) {
    ASSERT_TRUE(LoadGame());
    StartLevel();
    // Empties the list after the level start, so that only the two keys placed below are in it.
    keys().ClearAllKeys();
    // One hit short of the win: 24 + 6 = 30.
    levels().currentScore = 24;
    KeyController* winning = PlaceKey(1, true);
    KeyController* after = PlaceKey(1, true);
    // The probe has to listen before the press, since the win is announced during it.
    EventProbe* over = testing::ListenTo("OverGame");

    ASSERT_TRUE(Press("btn_up"));
    EXPECT_EQ(levels().currentScore, 30);
    EXPECT_TRUE(game().isWin);
    EXPECT_EQ(over->heard, 1);
    EXPECT_TRUE(InPool(*winning));
    EXPECT_THAT(Listed(), ElementsAre(after));

    Quiet();
    ASSERT_TRUE(Press("btn_up"));
    EXPECT_EQ(levels().currentScore, 36) << "judged whatever the game state";
    EXPECT_EQ(over->heard, 1) << "no second win";
    // The first win moved the level from 1 to 2. A second win at 36 points would have moved it
    // again.
    EXPECT_EQ(levels().currentLevel, 2);
    EXPECT_TRUE(InPool(*after));
}

// Covers the whole path of a hit: taking a key from the pool, the click, the score text, the
// recycling and the icon fade. Frames of finished tasks are reused, so repeated rounds need no new
// memory.
TEST_F(GameControllerTest, PressesThatHitInSteadyPlayAllocateNothing) {
    if (!FrameTask::RecyclesFrames()) GTEST_SKIP() << "sanitizer builds give every task frame to the heap";
    ASSERT_TRUE(LoadGame());
    // Log lines go nowhere, as on the phone (a capture would keep copies).
    const int sink = Log::AddSink([](LogLevel, std::string_view) {});
    UIEventSystem& ui = *UIEventSystem::Current();
    const char* buttons[] = {"btn_up", "btn_down", "btn_left", "btn_right"};
    Vec2 centres[4];
    for (int i = 0; i < 4; ++i) {
        const WorldQuad quad = scene.layerMid->Find(buttons[i])->GetComponent<RectLayout>()->WorldCorners();
        // Corners 0 and 2 lie opposite each other, so their midpoint is the button's centre. The
        // points are worked out up front to keep node lookups out of the counted part.
        centres[i] = {(quad.corners[0].x + quad.corners[2].x) / 2, (quad.corners[0].y + quad.corners[2].y) / 2};
    }
    // Four waiting keys, one of each type, and a press of each button: four hits, four icons.
    auto round = [&] {
        // The buttons are listed in the order of the key types, so the press at index i hits the
        // key of type i + 1.
        for (int type = 1; type <= 4; ++type) PlaceKey(type, true);
        for (const Vec2& centre : centres) {
            ui.Click(centre);
            // Fifteen frames outlast the fade of 0.2 seconds, about 12 frames, so each fade is
            // done before the next press starts another.
            RunFrames(15);
        }
    };
    // Uncounted rounds let containers and pools grow to their working size first.
    for (int warm = 0; warm < 3; ++warm) round();
    const float warmScore = levels().currentScore;
    size_t allocations = 0;
    {
        testing::AllocationCounter counter;
        for (int counted = 0; counted < 3; ++counted) round();
        // Read inside the block, while the counter is alive, so removing the log sink and the
        // checks below are not counted.
        allocations = counter.Count();
    }
    Log::RemoveSink(sink);
    // Three counted rounds of four hits at 6 points add 72.
    EXPECT_EQ(levels().currentScore, warmScore + 3 * 4 * 6) << "every press hit";
    EXPECT_THAT(keys().activesKey, IsEmpty());
    EXPECT_EQ(allocations, 0u);
}

TEST_F(GameControllerTest, TheIconFadesInOverTwoTenthsOfScaledTimeAndStandsStillWhileTimeIsFrozen) {
    ASSERT_TRUE(LoadGame());
    RunFrames(1);
    ASSERT_TRUE(Press("btn_up"));
    // A fade of 0.2 seconds at 60 frames a second takes 12 steps of 1/12. The press itself runs
    // the first step, so five more frames give 6/12 and another five give 11/12.
    EXPECT_NEAR(IconAlpha(), 1.0f / 12, 1e-5) << "the first step already moves one frame";
    RunFrames(5);
    EXPECT_NEAR(IconAlpha(), 0.5f, 1e-5);
    RunFrames(5);
    EXPECT_LT(IconAlpha(), 1);
    // Twelve steps would be enough by arithmetic; the thirteenth absorbs float rounding, and one
    // more frame lets the task end.
    RunFrames(2);
    EXPECT_EQ(IconAlpha(), 1);
    RunFrames(1);
    EXPECT_EQ(controller().RunningTaskCount(), 0u);

    FrameClock::SetTimeScale(0);
    RunFrames(1);
    // Pressing while time is frozen starts the fade at 0 and each frame adds nothing, yet the task
    // stays alive and goes on once the scale is 1 again.
    ASSERT_TRUE(Press("btn_left"));
    RunFrames(30);
    EXPECT_EQ(IconAlpha(), 0);
    EXPECT_EQ(controller().RunningTaskCount(), 1u);
    FrameClock::SetTimeScale(1);
    RunFrames(6);
    EXPECT_NEAR(IconAlpha(), 0.5f, 1e-5);
    RunFrames(7);
    EXPECT_EQ(IconAlpha(), 1);
    EXPECT_EQ(scene.showDance->GetComponent<ImageView>()->sprite, scene.icons[2]);
}

TEST_F(GameControllerTest, TwoRewardsASecondApartDoubleTheSpeedOnceAndTheBoostEndsSixSecondsAfterTheSecond) {
    ASSERT_TRUE(LoadGame());
    StartLevel();
    GameController& play = controller();
    const float waves = keys().spawnInterval;
    ASSERT_FLOAT_EQ(waves, 5.8f);

    ASSERT_TRUE(Press("btn_ads"));
    // The first reward takes the scroll speed from 300 to 600, the spawn interval from 5.8 to 2.9
    // and the boost timer to 3 seconds.
    Reward();
    EXPECT_FALSE(game().isReward) << "the reward is consumed";
    EXPECT_EQ(game().scrollSpeed, 600);
    EXPECT_FLOAT_EQ(keys().curSpawnInterval, waves / 2);
    EXPECT_EQ(play.curAddtimer, 3);
    EXPECT_TRUE(play.boostCoroutine);

    RunFrames(60);
    ASSERT_TRUE(Press("btn_ads"));
    Reward();
    const float second = FrameClock::Time();
    EXPECT_EQ(game().scrollSpeed, 600) << "doubled once";
    EXPECT_FLOAT_EQ(keys().curSpawnInterval, waves / 2);
    // Each reward adds 3 to the timer, and the end is counted anew from the latest reward: 3 + 3 =
    // 6 seconds from the second one, not 3 seconds beyond the first end.
    EXPECT_EQ(play.curAddtimer, 6);
    EXPECT_FLOAT_EQ(play.boostEndTime, second + 6);
    EXPECT_THAT(ads->calls, ElementsAre("ShowRewardVideoAds", "ShowRewardVideoAds"));

    // The boost ends at the normal values of that moment, not at those from before it.
    game().scrollTargetSpeed = 320;
    keys().spawnInterval = 4;
    // 359 frames are about 5.98 seconds, just inside the boost; the two after them bring it to
    // 361, just past 6 seconds.
    RunFrames(359);
    EXPECT_LT(FrameClock::Time(), second + 6);
    EXPECT_EQ(game().scrollSpeed, 600);
    EXPECT_TRUE(play.boostCoroutine);
    RunFrames(2);
    EXPECT_EQ(game().scrollSpeed, 320);
    EXPECT_EQ(keys().curSpawnInterval, 4);
    EXPECT_FALSE(play.boostCoroutine);
}

// The completion is still logged, but with isReward unset no speed, timer or task may change.
TEST_F(GameControllerTest, ARewardWithoutAPendingRequestChangesNothing) {
    ASSERT_TRUE(LoadGame());
    StartLevel();
    GameController& play = controller();
    const size_t tasks = play.RunningTaskCount();
    LogCapture log;
    Reward();
    EXPECT_THAT(log.Entries(), ElementsAre(testing::Info("Reward ad was completed successfully.")));
    EXPECT_EQ(game().scrollSpeed, 300);
    EXPECT_FLOAT_EQ(keys().curSpawnInterval, 5.8f);
    EXPECT_EQ(play.curAddtimer, 0);
    EXPECT_FALSE(play.boostCoroutine);
    EXPECT_EQ(play.RunningTaskCount(), tasks);
}

TEST_F(GameControllerTest, ALevelEndedMidBoostLetsTheNextLevelBoostAgain) {
    ASSERT_TRUE(LoadGame());
    StartLevel();
    GameController& play = controller();
    ASSERT_TRUE(Press("btn_ads"));
    Reward();
    ASSERT_EQ(game().scrollSpeed, 600);
    RunFrames(30);

    levels().AddScore(30);  // the win: "OverGame" stops the recovery
    ASSERT_EQ(levels().currentLevel, 2);
    EXPECT_FALSE(play.boostCoroutine);
    EXPECT_EQ(play.RunningTaskCount(), 0u);
    // With the 30 frames before the win this goes well past the 3 seconds of the boost, so a
    // recovery task still alive would have reset the speed by now.
    RunFrames(200);
    EXPECT_EQ(game().scrollSpeed, 600) << "the ended level keeps its speed until the next start";

    // The next level, as the result panel's continue button starts it.
    levels().InitLevel(levels().currentLevel);
    StartLevel();
    EXPECT_EQ(game().scrollSpeed, 300);
    // The timer must start again from 0; otherwise the next reward would give 6 seconds instead of
    // 3.
    EXPECT_EQ(play.curAddtimer, 0);
    const float waves = keys().spawnInterval;
    EXPECT_FLOAT_EQ(waves, 5.6f);
    ASSERT_TRUE(Press("btn_ads"));
    Reward();
    EXPECT_EQ(game().scrollSpeed, 600) << "a boost again";
    EXPECT_FLOAT_EQ(keys().curSpawnInterval, waves / 2);
    EXPECT_EQ(play.curAddtimer, 3);
    EXPECT_TRUE(play.boostCoroutine);
    // 181 frames are just over 3 seconds, the length of a single boost.
    RunFrames(181);
    EXPECT_EQ(game().scrollSpeed, 300);
    EXPECT_FLOAT_EQ(keys().curSpawnInterval, waves);
}

TEST_F(GameControllerTest, ALevelRestartedMidBoostBoostsAgainOnItsFirstReward) {
    ASSERT_TRUE(LoadGame());
    StartLevel();
    GameController& play = controller();
    ASSERT_TRUE(Press("btn_ads"));
    Reward();
    ASSERT_EQ(game().scrollSpeed, 600);
    // About one second into a boost of three, so its recovery is still waiting when the level
    // restarts.
    RunFrames(60);

    // The stop button loads the level again without ending it; its start resets the speed.
    ASSERT_TRUE(Press("btn_stop"));
    StartLevel();
    EXPECT_EQ(game().scrollSpeed, 300);
    EXPECT_FALSE(play.boostCoroutine) << "the old boost's recovery ends with the start";

    ASSERT_TRUE(Press("btn_ads"));
    Reward();
    EXPECT_EQ(game().scrollSpeed, 600) << "the restarted level's reward boosts";
    EXPECT_FLOAT_EQ(keys().curSpawnInterval, keys().spawnInterval / 2);
    EXPECT_EQ(play.curAddtimer, 3);
    RunFrames(181);
    EXPECT_EQ(game().scrollSpeed, 300);
    EXPECT_FLOAT_EQ(keys().curSpawnInterval, keys().spawnInterval);
}

TEST_F(GameControllerTest, ItsFiveHandlersComeWhenEnabledAfterTheTopBarsAndGoWhenDisabled) {
    ASSERT_TRUE(LoadGame());
    GameController& play = controller();
    FirstScene& top = first();
    // A live reference to the dictionary, so each check below sees the handlers as they are at
    // that moment.
    auto& events = App::EventMgr()->eventDictionary;
    auto expectRegistered = [&](bool registered) {
        SCOPED_TRACE(registered ? "enabled" : "disabled");
        const EventHandler start(&top, &FirstScene::OnEventStartGameHandler);
        const EventHandler over(&top, &FirstScene::OnEventOverGameHandler);
        if (registered) {
            EXPECT_EQ(events.at("LoadAssetFinish"), EventHandler(&play, &GameController::OnEventLoadAssetFinishHanel));
            // Comparing against a sum of handlers checks the order too: the top bar's handler runs
            // before the controller's.
            EXPECT_EQ(events.at("StartGame"), start + EventHandler(&play, &GameController::OnEventStartGameHanel));
            EXPECT_EQ(events.at("OverGame"), over + EventHandler(&play, &GameController::OnEventOverGameHanel));
            EXPECT_EQ(events.at("ResetGame"), EventHandler(&play, &GameController::OnEventResetGameHanel));
            EXPECT_EQ(events.at("OnRewardAds"), EventHandler(&play, &GameController::OnEventOnRewardAdsHanel));
        } else {
            // An event whose last handler is removed loses its entry altogether, hence a count of
            // 0 and not an empty handler.
            for (const char* own : {"LoadAssetFinish", "ResetGame", "OnRewardAds"}) EXPECT_EQ(events.count(own), 0u);
            EXPECT_EQ(events.at("StartGame"), start);
            EXPECT_EQ(events.at("OverGame"), over);
        }
    };
    expectRegistered(true);
    play.SetEnabled(false);
    expectRegistered(false);
    // Enabling again appends the controller's handlers, so they land behind the top bar's, as they
    // did the first time.
    play.SetEnabled(true);
    expectRegistered(true);
}

TEST_F(GameControllerTest, WhenThePlayAreaGoesItTakesTheObjectPoolWithIt) {
    ASSERT_TRUE(LoadGame());
    // Taken before the destruction, because App::objectPool() yields nothing afterwards and the
    // pool could no longer be inspected.
    Handle<ObjectPool> pool = App::objectPool();
    ASSERT_FALSE(pool->poolDictionary.empty());
    SceneNode* idleKey = pool->Node()->Child(0);
    // A Handle turns false once its node is destroyed, which makes the destruction observable; the
    // raw pointer could not show it.
    Handle<SceneNode> idle(idleKey);

    DestroyImmediate(scene.playArea);
    EXPECT_FALSE(App::objectPool()) << "out of the registry";
    EXPECT_TRUE(pool) << "the pool itself stays";
    EXPECT_THAT(pool->poolDictionary, IsEmpty());
    auto& events = App::EventMgr()->eventDictionary;
    for (const char* own : {"LoadAssetFinish", "ResetGame", "OnRewardAds"}) EXPECT_EQ(events.count(own), 0u);
    RunFrames(1);
    EXPECT_FALSE(idle) << "idle nodes are destroyed at the end of the frame";
}

}  // namespace
}  // namespace quorin
