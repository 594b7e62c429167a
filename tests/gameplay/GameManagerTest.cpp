#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/App.h"
#include "core/ResPath.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "panels/PanelManager.h"
#include "platform/bridge/JavaClassBridge.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/scene/SceneData.h"
#include "platform/storage/DataFolders.h"
#include "platform/ui/Button.h"
#include "pools/ObjectPool.h"
#include "support/AdRequests.h"
#include "support/ArchiveBuilder.h"
#include "support/TemporaryFolder.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kAdClass = "org.example.TestAds";

// A world with its own data folders: the settings name the test's ad class, and the progress
// file goes to a folder of the test's own.
class GameManagerTest : public testing::WorldTest {
protected:
    testing::TemporaryFolder readOnly;
    testing::TemporaryFolder writable;
    std::shared_ptr<testing::AdRequests> ads = std::make_shared<testing::AdRequests>();

    void Boot() override {
        DataFolders::SetReadOnly(readOnly.Path());
        DataFolders::SetWritable(writable.Path());
        JavaClassBridge::RegisterClass(kAdClass, ads);
    }
    void SetUp() override {
        WorldTest::SetUp();
        readOnly.Write("settings.json", std::string(R"({"adClassName": ")") + kAdClass + R"("})");
    }

    GameManager& game() { return *App::GameMgr(); }
};

TEST_F(GameManagerTest, StartsStoppedAtNormalSpeed) {
    GameManager& manager = game();
    EXPECT_TRUE(manager.isGameStopped);
    EXPECT_FALSE(manager.isWin);
    EXPECT_FALSE(manager.isReward);
    EXPECT_FALSE(manager.restGame);
    EXPECT_FALSE(manager.isFinishGameProgress);
    EXPECT_EQ(manager.scrollSpeed, 300);
    EXPECT_EQ(manager.scrollTargetSpeed, 300);
    EXPECT_EQ(manager.CurrentState(), GameState::Normal);
    EXPECT_EQ(&manager, GameManager::Instance().get());
}

TEST_F(GameManagerTest, StopFreezesScaledTimeAndStartResumesWithFreshFlags) {
    GameManager& manager = game();
    manager.isGameStopped = false;
    RunFrames(3);
    manager.StopGame();
    const float frozenAt = FrameClock::Time();
    RunFrames(30);
    EXPECT_TRUE(manager.isGameStopped);
    EXPECT_EQ(FrameClock::TimeScale(), 0);
    EXPECT_EQ(FrameClock::Time(), frozenAt);

    manager.isWin = true;
    manager.isReward = true;
    manager.scrollSpeed = 600;  // a reward boost in progress
    manager.StartGame();
    EXPECT_FALSE(manager.isGameStopped);
    EXPECT_FALSE(manager.isWin);
    EXPECT_FALSE(manager.isReward);
    EXPECT_EQ(manager.scrollSpeed, 300);
    EXPECT_EQ(FrameClock::TimeScale(), 1);
    RunFrames(6);
    EXPECT_FLOAT_EQ(FrameClock::Time(), frozenAt + 0.1f);
}

TEST_F(GameManagerTest, ScrollSettersChangeTheSpeedButNeverTheTarget) {
    GameManager& manager = game();
    manager.SetScrollSpeed(120);
    EXPECT_EQ(manager.scrollSpeed, 120);
    manager.ReverseScrollDirection();
    EXPECT_EQ(manager.scrollSpeed, -120);
    manager.ReverseScrollDirection();
    EXPECT_EQ(manager.scrollSpeed, 120);
    manager.PauseScroll();
    EXPECT_EQ(manager.scrollSpeed, 0);
    EXPECT_EQ(manager.scrollTargetSpeed, 300);
    manager.StartGame();
    EXPECT_EQ(manager.scrollSpeed, 300);

    // A scene may give the game manager another normal speed; every start returns to it.
    manager.scrollTargetSpeed = 450;
    manager.PauseScroll();
    manager.StartGame();
    EXPECT_EQ(manager.scrollSpeed, 450);
}

TEST_F(GameManagerTest, OnlyOneRewardedVideoIsAskedForWhileARewardIsPending) {
    GameManager& manager = game();
    manager.OnAdHandel();
    manager.OnAdHandel();
    EXPECT_TRUE(manager.isReward);
    EXPECT_THAT(ads->calls, ElementsAre("ShowRewardVideoAds"));

    // The video was abandoned: no reward came, and the next start lets the player ask again.
    manager.StartGame();
    manager.OnAdHandel();
    EXPECT_THAT(ads->calls, ElementsAre("ShowRewardVideoAds", "ShowRewardVideoAds"));
}

constexpr const char* kLevelFailed = "失败，重新开始当前关卡";

TEST_F(GameManagerTest, ShowResultTellsTheLevelsOfTheFailureHalfASecondOfScaledTimeLater) {
    GameManager& manager = game();
    manager.isGameStopped = false;  // a level in play
    manager.isWin = true;
    LogCapture log;
    TaskHandle showResult = manager.StartTask(manager.OnShowResult());
    RunFrames(29);
    EXPECT_TRUE(showResult.IsRunning());
    EXPECT_FALSE(manager.isGameStopped);
    EXPECT_FALSE(log.Contains(LogLevel::Info, kLevelFailed));
    RunFrames(2);
    EXPECT_FALSE(showResult.IsRunning());
    EXPECT_TRUE(log.Contains(LogLevel::Info, kLevelFailed));
    EXPECT_TRUE(manager.isGameStopped);
    EXPECT_FALSE(manager.isWin);
    EXPECT_TRUE(App::levelMgr()->isFinish) << "the result panel was asked for";
    EXPECT_EQ(App::levelMgr()->currentLevel, 0) << "the same level comes again";
}

TEST_F(GameManagerTest, ChangeStateStopsTheResultBeforeTheLevelsHearOfIt) {
    GameManager& manager = game();
    manager.isGameStopped = false;
    LogCapture log;
    // Frozen time holds the wait; ChangeState ends it without touching the state.
    TaskHandle showResult = manager.StartTask(manager.OnShowResult());
    FrameClock::SetTimeScale(0);
    RunFrames(60);
    EXPECT_TRUE(showResult.IsRunning());
    manager.ChangeState(GameState::Normal, 2.0f);
    EXPECT_FALSE(showResult.IsRunning());
    EXPECT_EQ(manager.RunningTaskCount(), 0u);
    EXPECT_EQ(manager.CurrentState(), GameState::Normal);

    FrameClock::SetTimeScale(1);
    RunFrames(60);
    EXPECT_FALSE(manager.isGameStopped);
    EXPECT_FALSE(App::levelMgr()->isFinish);
    EXPECT_FALSE(log.Contains(LogLevel::Info, kLevelFailed));
}

TEST_F(GameManagerTest, ShowResultWithoutALevelManagerOnlyWaits) {
    GameManager& manager = game();
    manager.isGameStopped = false;
    App::levelMgr().Reset();
    LogCapture log;
    TaskHandle showResult = manager.StartTask(manager.OnShowResult());
    RunFrames(31);
    EXPECT_FALSE(showResult.IsRunning());
    EXPECT_FALSE(manager.isGameStopped);
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(GameManagerTest, LoadSceneReplacesTheSceneOnALaterFrameAndKeepsTheManager) {
    SceneManager::RegisterBuilder("Play", [](Scene&) { SceneNode::Create("Strip"); });
    GameManager& manager = game();
    manager.scrollSpeed = 123;
    manager.LoadScene("Play");
    EXPECT_EQ(SceneManager::ActiveScene().FindRoot("Strip"), nullptr);
    RunFrames(1);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Play");
    EXPECT_NE(SceneManager::ActiveScene().FindRoot("Strip"), nullptr);
    EXPECT_EQ(App::GameMgr()->scrollSpeed, 123);

    // The handler went with its load: a later load through the manager replaces the scene
    // again, also on the next frame.
    const Handle<SceneNode> firstStrip = SceneManager::ActiveScene().FindRoot("Strip");
    manager.LoadScene("Play");
    EXPECT_TRUE(firstStrip);
    RunFrames(1);
    EXPECT_FALSE(firstStrip) << "the scene was built anew";
    EXPECT_NE(SceneManager::ActiveScene().FindRoot("Strip"), nullptr);
}

TEST_F(GameManagerTest, ASceneLoadHidesTheLoadingPanel) {
    const Bytes archive =
        testing::ArchiveBuilder().Template("PanelLoad", R"({"nodes": [{"name": "PanelLoad"}]})").Build();
    readOnly.Write(std::string(ResPath::BundleURL), std::string(archive.begin(), archive.end()));
    SceneManager::RegisterBuilder("Play", [](Scene&) {});
    // The top layer outlives the load, as the panel must for there to be something to hide.
    SceneNode* layer = SceneNode::Create("LayerTop");
    layer->KeepAcrossSceneLoads();
    App::PanelMgr()->ShowDicPanel(ResPath::Panel_load, layer);
    ASSERT_TRUE(RunFramesUntil([&] { return layer->ChildCount() > 0 && layer->Child(0)->ActiveSelf(); }));
    const Handle<SceneNode> loadingPanel(layer->Child(0));

    game().LoadScene("Play");
    EXPECT_TRUE(loadingPanel->ActiveSelf()) << "hidden once the scene has loaded";
    RunFrames(1);

    ASSERT_TRUE(loadingPanel);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Play");
    EXPECT_FALSE(loadingPanel->ActiveSelf());
    EXPECT_EQ(loadingPanel->Parent(), layer);
}

// A strip whose children are keys (tagged, from the pool) and other nodes, laid out by a
// pattern: "K" a key, "." another node.
class ClearChildrenTest : public GameManagerTest {
protected:
    SceneNode* strip = nullptr;
    SceneNode* keyTemplate = nullptr;

    void Fill(std::string_view pattern) {
        keyTemplate = SceneNode::Create("KeyPrefab");
        App::objectPool()->Initialize(keyTemplate, 0);
        strip = SceneNode::Create("Strip");
        for (size_t i = 0; i < pattern.size(); ++i) {
            SceneNode* child = nullptr;
            if (pattern[i] == 'K') {
                child = App::objectPool()->GetObject(keyTemplate);
                child->SetTag("Key");
            } else {
                child = SceneNode::Create("Mark" + std::to_string(i));
                child->SetTag("Untagged");
            }
            child->SetParent(strip, false);
        }
    }

    std::vector<std::string> ChildNames() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < strip->ChildCount(); ++i) names.push_back(strip->Child(i)->Name());
        return names;
    }
};

TEST_F(ClearChildrenTest, ReturnsExactlyTheTaggedChildrenAndKeepsTheRestInOrder) {
    struct Case {
        const char* pattern;
        std::vector<std::string> left;
    };
    // Neighbouring keys are where a walk that loses its place as children leave goes wrong.
    const Case cases[] = {
        {"K.K.K.", {"Mark1", "Mark3", "Mark5"}},
        {".K.K.K", {"Mark0", "Mark2", "Mark4"}},
        {"K.KK.K", {"Mark1", "Mark4"}},
        {"KKKK", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Runtime::Reset();
        Fill(c.pattern);
        const int keys = static_cast<int>(std::count(c.pattern, c.pattern + std::strlen(c.pattern), 'K'));
        game().ClearChildren(strip, "Key");
        EXPECT_EQ(ChildNames(), c.left);

        // Every key went back to its pool: it hands them all out again without cloning.
        const uint32_t objectsBefore = ObjectTable::LiveCount();
        for (int i = 0; i < keys; ++i) {
            SceneNode* key = App::objectPool()->GetObject(keyTemplate);
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->Parent(), App::objectPool()->Node());
        }
        EXPECT_EQ(ObjectTable::LiveCount(), objectsBefore);
    }
}

TEST_F(ClearChildrenTest, DoesNothingWithoutAParentATagOrAPool) {
    Fill("K.K.K.");
    const std::vector<std::string> before = ChildNames();
    game().ClearChildren(nullptr, "Key");
    game().ClearChildren(strip, "");
    EXPECT_EQ(ChildNames(), before);

    Handle<SceneNode> gone = SceneNode::Create("Gone");
    DestroyImmediate(gone.get());
    game().ClearChildren(gone, "Key");

    // The play area clears the registry's pool when it goes; the keys then stay put.
    App::objectPool().Reset();
    game().ClearChildren(strip, "Key");
    EXPECT_EQ(ChildNames(), before);
}

// A key whose disabled hook takes another node down with it, as an effect that goes with its
// key would; the walk must not lose its place when the strip changes under it.
class EndsANodeWhenDisabled : public NodeBehaviour {
public:
    Handle<SceneNode> target;
    bool leavesTheStripFirst = false;

protected:
    void OnDisabled() override {
        if (leavesTheStripFirst) Node()->SetParent(nullptr, false);
        DestroyImmediate(target.get());
    }
};

TEST_F(ClearChildrenTest, KeepsItsPlaceWhenAReturnedKeyTakesOtherNodesAway) {
    enum class Takes { AChild, TheStripWithTheKeyInIt, TheStripAfterLeavingIt };
    struct Case {
        const char* name;
        size_t hookedKey;
        Takes takes;
        size_t target;  // the child that goes, when the strip stays
        std::vector<std::string> left;
    };
    // The strip: Mark0 Key Mark2 Key Key.
    const Case cases[] = {
        {"the next child down", 4, Takes::AChild, 3, {"Mark0", "Mark2"}},
        {"the first child", 1, Takes::AChild, 0, {"Mark2"}},
        {"the strip, with the key in it", 3, Takes::TheStripWithTheKeyInIt, 0, {}},
        {"the strip, after leaving it", 3, Takes::TheStripAfterLeavingIt, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime::Reset();
        Fill(".K.KK");
        Handle<SceneNode> hooked = strip->Child(c.hookedKey);
        Handle<SceneNode> target = c.takes == Takes::AChild ? strip->Child(c.target) : strip;
        auto* hook = hooked->AddComponent<EndsANodeWhenDisabled>();
        hook->target = target;
        hook->leavesTheStripFirst = c.takes == Takes::TheStripAfterLeavingIt;
        const Handle<SceneNode> stripHandle = strip;

        game().ClearChildren(stripHandle, "Key");
        EXPECT_FALSE(target);
        if (c.takes == Takes::TheStripWithTheKeyInIt) {
            EXPECT_FALSE(hooked) << "the key went with its strip";
            continue;
        }
        ASSERT_TRUE(hooked);
        EXPECT_EQ(hooked->Parent(), App::objectPool()->Node());
        if (stripHandle) {
            EXPECT_EQ(ChildNames(), c.left);
        }
    }
}

// The progress file as the test's writable folder holds it.
class GameManagerItemsTest : public GameManagerTest {
protected:
    std::filesystem::path ProgressFile() const { return writable.Path() / "playerProgress.json"; }
};

TEST_F(GameManagerItemsTest, ReadingAnUnknownItemGivesZeroAndWritesNothing) {
    LogCapture log;
    EXPECT_EQ(game().GetItemQuantity("ShieldItem"), 0);
    EXPECT_EQ(game().GetItemQuantity("DamageItem"), 0);
    EXPECT_FALSE(std::filesystem::exists(ProgressFile()));
    EXPECT_THAT(log.Lines(LogLevel::Error), IsEmpty());
}

TEST_F(GameManagerItemsTest, UpdatingAnItemSavesTheRecordWithItsBestValuesKept) {
    writable.Write("playerProgress.json",
                   R"({"highestLevel":5,"highestScore":96.5,"currentLevel":2,"currentScore":30,"dataVersion":1})");
    LogCapture log;
    game().UpdateItem("ShieldItem", 3);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Progress saved to: " + ProgressFile().string()));
    EXPECT_EQ(writable.Read("playerProgress.json"),
              R"({"highestLevel":5,"highestScore":96.5,"currentLevel":2,"currentScore":30.0,"dataVersion":1})");
    // The file keeps no item counts: the next read starts the item from 0 again.
    EXPECT_EQ(game().GetItemQuantity("ShieldItem"), 0);
}

// The game state's methods with arguments are offered to scene controls: one click of a button
// from scene data sets the speed, saves an item count, reads one and changes the state.
TEST_F(GameManagerItemsTest, ASceneButtonCallsTheGameStateWithTheArgumentsOfItsData) {
    GameManager& manager = game();
    TaskHandle result = manager.StartTask(manager.OnShowResult());
    std::string error;
    ASSERT_TRUE(SceneData::BuildFromText(R"({ "nodes": [ { "name": "btn_boost", "button": { "onClick": [
        { "node": "/GameManager", "type": "GameManager", "method": "SetScrollSpeed", "arguments": [120.5] },
        { "node": "/GameManager", "type": "GameManager", "method": "UpdateItem", "arguments": ["ShieldItem", 3] },
        { "node": "/GameManager", "type": "GameManager", "method": "GetItemQuantity", "arguments": ["ShieldItem"] },
        { "node": "/GameManager", "type": "GameManager", "method": "ChangeState", "arguments": [0, 1.5] } ] } } ] })",
                                         "boost.json", error))
        << error;
    LogCapture log;
    SceneManager::ActiveScene().FindRoot("btn_boost")->GetComponent<Button>()->Click();
    EXPECT_EQ(manager.scrollSpeed, 120.5f);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Progress saved to: " + ProgressFile().string()));
    EXPECT_FALSE(result.IsRunning()) << "the state change stops the manager's tasks";
    EXPECT_THAT(log.Lines(LogLevel::Warning), IsEmpty());
    EXPECT_THAT(log.Lines(LogLevel::Error), IsEmpty());
}

}  // namespace
}  // namespace quorin
