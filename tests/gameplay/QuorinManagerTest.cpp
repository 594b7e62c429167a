#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/App.h"
#include "gameplay/GameManager.h"
#include "gameplay/KeyController.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/assets/Asset.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "pools/ObjectPool.h"
#include "sound/SoundManager.h"
#include "support/AllocationCounter.h"
#include "support/LogPrinting.h"
#include "support/TestSprites.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The sound manager names a sound it has no channel for; without channels every effect played
// is one such warning, which tells the tests which sounds played and when.
constexpr std::string_view kNoFreeChannel = "没有空闲的音效源，无法播放音效：";
constexpr const char* kArrived = "到达底部 IsReadyToHitTrue";
constexpr float kFrame = 1.0f / 60;

// Geometry of the fixture: a strip 600 x 1000 around its centred pivot, keys 100 x 100 hanging
// on the strip's centre. A key starts at y 500 and stops at -500 + 50.
constexpr float kTopY = 500;
constexpr float kBottomY = -450;
// (500 - (-450)) / 300
constexpr float kTravelAt300 = 950.0f / 300.0f;

// The falling keys in a fresh world: the strip, two breathing backgrounds, a key template with
// a KeyController (and one without), and the pool of the template in use.
class QuorinManagerTest : public testing::WorldTest {
protected:
    LogCapture log;
    QuorinManager* keys = nullptr;
    GameManager* game = nullptr;
    ObjectPool* pool = nullptr;
    SceneNode* strip = nullptr;
    RectLayout* stripRect = nullptr;
    RectLayout* bg = nullptr;
    RectLayout* bg2 = nullptr;
    SceneNode* templates = nullptr;
    SceneNode* keyTemplate = nullptr;

    struct Spawn {
        double time;
        Handle<RectLayout> key;
        SceneNode* node;
        Vec2 position;
        SceneNode* parent;
    };
    std::vector<Spawn> spawns;

    void SetUp() override {
        WorldTest::SetUp();
        game = App::GameMgr().get();
        pool = App::objectPool().get();
        keys = QuorinManager::Instance().get();
        App::levelMgr()->currentLevel = 1;

        strip = SceneNode::Create("KeyParent");
        stripRect = strip->AddComponent<RectLayout>();
        stripRect->SetSizeDelta({600, 1000});
        bg = SceneNode::Create("bg")->AddComponent<RectLayout>();
        bg2 = SceneNode::Create("bg2")->AddComponent<RectLayout>();
        bg2->Node()->SetLocalScale({2, 0.8f, 1});
        keys->keyParentRect = stripRect;
        keys->effect1 = bg;
        keys->effect2 = bg2;

        // Templates wait under a hidden holder, so their own behaviours never run.
        templates = SceneNode::Create("Templates");
        templates->SetActive(false);
        keyTemplate = MakeKeyTemplate("KeyPrefab", true);

        auto& sound = *App::SoundMgr();
        sound.AddAudioClip("wink", MakeClip("wink"));
        sound.AddAudioClip("pickup", MakeClip("pickup"));

        // Playing, as after "StartGame", with a frame behind: the game starts spawning inside a
        // frame, whose delta the first step of a fall counts.
        game->isGameStopped = false;
        RunFrames(1);
    }

    static Handle<SoundClip> MakeClip(std::string name) {
        auto pcm = std::make_shared<PcmData>();
        pcm->samples.assign(800 * 2, 0.25f);
        return AssetStore::Adopt(std::make_unique<SoundClip>(std::move(name), std::move(pcm)));
    }

    SceneNode* MakeKeyTemplate(const std::string& name, bool withController) {
        SceneNode* made = SceneNode::Create(name, templates);
        made->SetTag("Key");
        made->AddComponent<RectLayout>()->SetSizeDelta({100, 100});
        made->AddComponent<ImageView>();
        if (withController) made->AddComponent<KeyController>();
        return made;
    }

    void UseTemplate(SceneNode* model, int poolSize) {
        keys->keyPrefab = Prefab(model);
        pool->Initialize(keys->keyPrefab, poolSize);
    }

    // A seed whose first spawn draw at `level` is a wave of `keyCount` keys.
    static uint32_t SeedForWave(int level, int keyCount) {
        for (uint32_t seed = 1; seed < 100000; ++seed) {
            Random::SetSeed(seed);
            if (Random::Range(1, level + 6) == keyCount) return seed;
        }
        ADD_FAILURE() << "no seed gives a wave of " << keyCount;
        return 0;
    }
    // StartSpawning at `level`, its first wave holding `keyCount` keys.
    void StartLevel(int level, int keyCount) {
        App::levelMgr()->currentLevel = level;
        Random::SetSeed(SeedForWave(level, keyCount));
        keys->StartSpawning();
        NoteSpawns();
    }

    // Keys spawned in the frame just run sit at the top edge; one frame later they have moved.
    void NoteSpawns() {
        for (const Handle<RectLayout>& key : keys->activesKey) {
            if (key && key->AnchoredPosition().y == kTopY && key->Node()->ActiveInHierarchy()) {
                const bool noted = std::any_of(spawns.begin(), spawns.end(), [&](const Spawn& spawn) {
                    return spawn.key == key && spawn.time == FrameClock::TimeAsDouble();
                });
                if (!noted)
                    spawns.push_back(
                        {FrameClock::TimeAsDouble(), key, key->Node(), key->AnchoredPosition(), key->Node()->Parent()});
            }
        }
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            RunFrames(1);
            NoteSpawns();
        }
    }
    void RunSeconds(float seconds) { Run(static_cast<int>(std::lround(seconds * 60))); }
    template <class Condition>
    bool RunUntil(Condition condition, float limitSeconds = 20) {
        for (int i = 0; i < static_cast<int>(limitSeconds * 60) && !condition(); ++i) Run(1);
        return condition();
    }

    std::vector<std::string> Sounds() const {
        std::vector<std::string> played;
        for (const std::string& line : log.Lines(LogLevel::Warning)) {
            if (line.starts_with(kNoFreeChannel)) played.push_back(line.substr(kNoFreeChannel.size()));
        }
        return played;
    }
    int InfoCount(std::string_view text) const {
        auto lines = log.Lines(LogLevel::Info);
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }
    bool IsActive(const Handle<RectLayout>& key) const {
        return std::find(keys->activesKey.begin(), keys->activesKey.end(), key) != keys->activesKey.end();
    }
    bool InPool(const SceneNode* node) const { return node->Parent() == pool->Node() && !node->ActiveSelf(); }
    static KeyController& Controller(const Handle<RectLayout>& key) {
        return *key->Node()->GetComponent<KeyController>();
    }
    static float Alpha(const SceneNode* node) {
        auto* group = node->GetComponent<FadeGroup>();
        return group ? group->alpha : 1;
    }
    std::vector<std::string> Errors() const { return log.Lines(LogLevel::Error); }
};

// ---- Waves -------------------------------------------------------------------------------

struct IntervalCase {
    int level;
    float interval;
};

class SpawnIntervalTest : public QuorinManagerTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(SpawnIntervalTest, EveryStartSetsBothIntervalsFromTheLevel) {
    game->isGameStopped = true;  // no wave, only the intervals
    App::levelMgr()->currentLevel = GetParam().level;
    keys->curSpawnInterval = 99;
    keys->spawnInterval = 99;
    keys->StartSpawning();
    EXPECT_FLOAT_EQ(keys->curSpawnInterval, GetParam().interval);
    EXPECT_FLOAT_EQ(keys->spawnInterval, GetParam().interval);
}

INSTANTIATE_TEST_SUITE_P(Levels, SpawnIntervalTest,
                         ::testing::Values(IntervalCase{0, 6.0f}, IntervalCase{1, 5.8f}, IntervalCase{10, 4.0f},
                                           IntervalCase{20, 2.0f}, IntervalCase{27, 0.6f}, IntervalCase{28, 0.5f},
                                           IntervalCase{29, 0.5f}, IntervalCase{40, 0.5f}, IntervalCase{1000, 0.5f}));

TEST_F(QuorinManagerTest, AWaveOfFourKeysAtLevelOneSpawnsEvery145SecondsAndLasts58) {
    UseTemplate(keyTemplate, 10);
    const double start = FrameClock::TimeAsDouble();
    StartLevel(1, 4);
    ASSERT_EQ(spawns.size(), 1u) << "the first key comes in the frame of the start";
    RunSeconds(5.85f);
    ASSERT_EQ(spawns.size(), 5u) << "four keys, then the first of the next wave";
    const double expected[] = {0, 1.45, 2.9, 4.35, 5.8};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(spawns[i].time - start, expected[i], 0.5 * kFrame) << "key " << i;
}

// A level table row may carry any int: at either end of the range the waves are still drawn
// and keys fall, with no arithmetic past the int's end (the sanitizers' build checks it).
TEST_F(QuorinManagerTest, LevelsAtTheEndsOfTheIntRangeStillSpawnWaves) {
    for (const int level : {INT_MAX, INT_MAX - 5, INT_MIN}) {
        SCOPED_TRACE(level);
        UseTemplate(keyTemplate, 10);
        App::levelMgr()->currentLevel = level;
        game->isGameStopped = false;
        keys->StartSpawning();
        RunSeconds(1);
        EXPECT_FALSE(keys->activesKey.empty());
        game->isGameStopped = true;
        RunSeconds(7);
    }
}

TEST_F(QuorinManagerTest, WithoutAKeyTemplateTheWaveKeepsItsPaceAndSpawnsOnceOneArrives) {
    // The archive has not delivered the template yet: the pool gives nothing, the wave waits on.
    const double start = FrameClock::TimeAsDouble();
    StartLevel(1, 4);
    EXPECT_TRUE(spawns.empty());
    RunSeconds(2);
    EXPECT_TRUE(spawns.empty());
    EXPECT_THAT(keys->activesKey, IsEmpty());

    // Once it is there, the wave's next key comes at its time, 2.9 s after the start.
    UseTemplate(keyTemplate, 10);
    RunSeconds(1.5f);
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_NEAR(spawns[0].time - start, 2.9, 0.5 * kFrame);
}

TEST_F(QuorinManagerTest, AChangedWaveLengthTakesEffectAtTheNextWave) {
    UseTemplate(keyTemplate, 10);
    const double start = FrameClock::TimeAsDouble();
    StartLevel(1, 4);
    // A boost shortens the waves right after the first key: this wave keeps its pace.
    keys->curSpawnInterval = 1;
    RunSeconds(12);
    ASSERT_GE(spawns.size(), 10u);
    const double expected[] = {0, 1.45, 2.9, 4.35, 5.8};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(spawns[i].time - start, expected[i], 0.5 * kFrame) << "key " << i;
    // From the next wave on, no key waits more than the new wave length for the one before.
    for (size_t i = 5; i < spawns.size(); ++i) EXPECT_LE(spawns[i].time - spawns[i - 1].time, 1 + 0.5 * kFrame);
}

TEST_F(QuorinManagerTest, TheStopFlagsAreReadBetweenWavesOnly) {
    UseTemplate(keyTemplate, 10);
    // A win right after the wave's first key: the wave's other three still come, then no more.
    StartLevel(1, 4);
    Run(1);
    game->isGameStopped = true;
    RunSeconds(12);
    EXPECT_EQ(spawns.size(), 4u);
    EXPECT_EQ(keys->RunningTaskCount(), 1u) << "only the breathing is left: the spawn task ended";

    // Started while stopped: no wave until play resumes, then one at the next frame.
    spawns.clear();
    StartLevel(1, 1);
    EXPECT_THAT(spawns, IsEmpty());
    RunSeconds(2);
    EXPECT_THAT(spawns, IsEmpty());
    game->isFinishGameProgress = true;
    game->isGameStopped = false;
    RunSeconds(2);
    EXPECT_THAT(spawns, IsEmpty()) << "the second stop flag holds the wave too";
    game->isFinishGameProgress = false;
    Run(1);
    EXPECT_EQ(spawns.size(), 1u);
}

TEST_F(QuorinManagerTest, KeysStartAtTheTopEdgeAnywhereAcrossTheStripButNeverOverItsSides) {
    UseTemplate(keyTemplate, 10);
    StartLevel(40, 30);
    RunSeconds(10);
    ASSERT_GE(spawns.size(), 100u);
    float lowest = 1e9f;
    float highest = -1e9f;
    for (const Spawn& spawn : spawns) {
        EXPECT_EQ(spawn.position.y, kTopY);
        EXPECT_GE(spawn.position.x, -250.0f);
        EXPECT_LE(spawn.position.x, 250.0f);
        lowest = std::min(lowest, spawn.position.x);
        highest = std::max(highest, spawn.position.x);
        EXPECT_EQ(spawn.parent, strip) << "keys hang on the strip";
    }
    EXPECT_LT(lowest, -200.0f);
    EXPECT_GT(highest, 200.0f);
}

// Keys pile up in the landing zone on busy levels: the one that waited longest, which a press
// takes first, is drawn over the later ones, so the next key to hit always shows.
TEST_F(QuorinManagerTest, TheKeyThatWaitedLongestIsDrawnOverTheLaterOnes) {
    UseTemplate(keyTemplate, 10);
    StartLevel(9, 14);
    RunSeconds(4);
    ASSERT_GE(keys->activesKey.size(), 5u);
    // activesKey runs oldest first; a later sibling is drawn on top.
    for (size_t i = 1; i < keys->activesKey.size(); ++i) {
        EXPECT_GT(keys->activesKey[i - 1]->Node()->SiblingIndex(), keys->activesKey[i]->Node()->SiblingIndex())
            << "key " << i - 1 << " over key " << i;
    }
    // A hit or a miss takes the oldest away; the order of the rest holds as new keys come.
    keys->RecycleKey(keys->activesKey.front());
    RunSeconds(1);
    for (size_t i = 1; i < keys->activesKey.size(); ++i)
        EXPECT_GT(keys->activesKey[i - 1]->Node()->SiblingIndex(), keys->activesKey[i]->Node()->SiblingIndex());
}

TEST_F(QuorinManagerTest, ANewStartEndsTheWaveOfTheLevelBeforeAndClearsItsKeysFirst) {
    UseTemplate(keyTemplate, 10);
    // A six-key wave (a key every 0.97 s) is won after its third key.
    StartLevel(1, 6);
    RunSeconds(2.5f);
    ASSERT_EQ(spawns.size(), 3u);
    game->isGameStopped = true;
    RunSeconds(0.5f);
    ASSERT_EQ(keys->activesKey.size(), 4u) << "the fourth key of the wave came after the win";
    std::vector<SceneNode*> before;
    for (const Spawn& spawn : spawns) before.push_back(spawn.node);

    // The next level starts while that wave still has two keys to go.
    game->isGameStopped = false;
    spawns.clear();
    StartLevel(1, 1);
    ASSERT_EQ(spawns.size(), 1u);
    ASSERT_EQ(keys->activesKey.size(), 1u) << "the keys of the level before left before the new one came";
    for (SceneNode* node : before) {
        if (node != spawns[0].node) {
            EXPECT_TRUE(InPool(node)) << node->Name();
        }
    }
    size_t onStrip = 0;
    for (size_t i = 0; i < strip->ChildCount(); ++i) onStrip += strip->Child(i)->CompareTag("Key");
    EXPECT_EQ(onStrip, 1u);

    // Only the new single-key wave spawns over the next 5.8 s.
    RunSeconds(5.7f);
    EXPECT_EQ(spawns.size(), 1u);
}

// ---- One key's life ----------------------------------------------------------------------

struct TravelCase {
    const char* name;
    // The speed when the key spawns, and the one set in the frame after.
    float speedAtSpawn;
    float speedAfter;
    float travel;
};

class TravelTimeTest : public QuorinManagerTest, public ::testing::WithParamInterface<TravelCase> {};

TEST_P(TravelTimeTest, AKeyFallsInTheTravelTimeReadWhenItSpawned) {
    UseTemplate(keyTemplate, 10);
    game->scrollSpeed = GetParam().speedAtSpawn;
    StartLevel(1, 1);
    game->isGameStopped = true;
    ASSERT_EQ(spawns.size(), 1u);
    const Handle<RectLayout> key = spawns[0].key;
    const double start = spawns[0].time;
    game->scrollSpeed = GetParam().speedAfter;

    // Straight down at an even pace: halfway in half the time.
    float halfway = 0;
    ASSERT_TRUE(RunUntil([&] {
        if (FrameClock::TimeAsDouble() - start <= GetParam().travel / 2) halfway = key->AnchoredPosition().y;
        return Controller(key).IsReadyToHit();
    }));
    EXPECT_NEAR(FrameClock::TimeAsDouble() - start, GetParam().travel, 1.5 * kFrame);
    EXPECT_NEAR(halfway, (kTopY + kBottomY) / 2, 950 * kFrame / GetParam().travel + 1);
    EXPECT_EQ(key->AnchoredPosition(), (Vec2{spawns[0].position.x, kBottomY}));
    EXPECT_EQ(InfoCount(kArrived), 1);
}

INSTANTIATE_TEST_SUITE_P(Speeds, TravelTimeTest,
                         ::testing::Values(TravelCase{"At300", 300, 300, kTravelAt300},
                                           TravelCase{"SpedUpAfterSpawn", 300, 600, kTravelAt300},
                                           TravelCase{"SpawnedAt600", 600, 600, kTravelAt300 / 2}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(QuorinManagerTest, AKeyNobodyHitsWinksAfterThreeSecondsFadesForHalfASecondAndGoesBack) {
    UseTemplate(keyTemplate, 10);
    StartLevel(1, 1);
    game->isGameStopped = true;
    const Handle<RectLayout> key = spawns[0].key;
    SceneNode* node = spawns[0].node;
    ASSERT_TRUE(RunUntil([&] { return Controller(key).IsReadyToHit(); }));
    const double arrived = FrameClock::TimeAsDouble();

    ASSERT_TRUE(RunUntil([&] { return !Controller(key).IsReadyToHit(); }));
    EXPECT_NEAR(FrameClock::TimeAsDouble() - arrived, 3.0, kFrame) << "the hit window";
    EXPECT_THAT(Sounds(), ElementsAre("wink"));
    EXPECT_EQ(InfoCount("OnMiss"), 1);
    const double missed = FrameClock::TimeAsDouble();

    // The fade: from 1 down, never up, over half a second, then back to the pool.
    float last = Alpha(node);
    EXPECT_EQ(last, 1.0f) << "the first frame of the fade shows the key whole";
    float atHalf = -1;
    ASSERT_TRUE(RunUntil([&] {
        if (!InPool(node)) {
            EXPECT_LE(Alpha(node), last);
            last = Alpha(node);
            if (atHalf < 0 && FrameClock::TimeAsDouble() - missed >= 0.25 - 1e-6) atHalf = last;
        }
        return InPool(node);
    }));
    EXPECT_NEAR(FrameClock::TimeAsDouble() - missed, 0.5, kFrame);
    EXPECT_NEAR(atHalf, 0.5f, 0.05f);
    EXPECT_EQ(Alpha(node), 0.0f);
    EXPECT_FALSE(IsActive(key));
    EXPECT_THAT(keys->activesKey, IsEmpty());
    RunSeconds(2);
    EXPECT_THAT(Sounds(), ElementsAre("wink")) << "once";
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(QuorinManagerTest, AHitKeyPlaysPickupAndLeavesTheStripAtOnce) {
    UseTemplate(keyTemplate, 10);
    StartLevel(1, 1);
    game->isGameStopped = true;
    const Handle<RectLayout> key = spawns[0].key;
    SceneNode* node = spawns[0].node;
    ASSERT_TRUE(RunUntil([&] { return Controller(key).IsReadyToHit(); }));
    RunSeconds(1);

    KeyController& controller = Controller(key);
    controller.OnHitSuccess();
    EXPECT_FALSE(controller.IsReadyToHit());
    EXPECT_TRUE(InPool(node));
    EXPECT_THAT(keys->activesKey, IsEmpty());
    EXPECT_THAT(Sounds(), ElementsAre("pickup"));
    EXPECT_EQ(InfoCount("OnSuccess"), 1);

    // Its window would have ended two seconds later: nothing is judged then.
    RunSeconds(4);
    EXPECT_THAT(Sounds(), ElementsAre("pickup"));
    EXPECT_EQ(InfoCount("OnMiss"), 0);
    EXPECT_TRUE(InPool(node));
    EXPECT_EQ(keys->RunningTaskCount(), 1u) << "the breathing only";
}

TEST_F(QuorinManagerTest, KeysShowTheFaceOfTheirTypeAndWithoutFacesAreAllUp) {
    testing::TestSprites sprites;
    const char* names[] = {"up", "down", "left", "right"};
    for (const char* name : names) keys->keySpritesList.push_back(sprites.Add(name, 100, 100));
    UseTemplate(keyTemplate, 10);
    StartLevel(40, 30);
    RunSeconds(3);
    ASSERT_GE(spawns.size(), 40u);
    std::vector<int> typesSeen(5, 0);
    for (const Spawn& spawn : spawns) {
        auto* controller = spawn.node->GetComponent<KeyController>();
        const int type = controller->GetKeyType();
        ASSERT_GE(type, 1);
        ASSERT_LE(type, 4);
        ++typesSeen[type];
    }
    for (int type = 1; type <= 4; ++type) EXPECT_GT(typesSeen[type], 0) << "type " << type;
    for (const Handle<RectLayout>& key : keys->activesKey) {
        const int type = Controller(key).GetKeyType();
        EXPECT_EQ(key->Node()->GetComponent<ImageView>()->sprite.get(), keys->keySpritesList[type - 1].get());
    }

    // Without faces a key keeps the face its node showed last.
    std::map<const SceneNode*, Handle<SpriteAsset>> shownBefore;
    for (const Spawn& spawn : spawns) shownBefore[spawn.node] = spawn.node->GetComponent<ImageView>()->sprite;
    keys->keySpritesList.clear();
    spawns.clear();
    StartLevel(40, 30);
    RunSeconds(1);
    ASSERT_FALSE(spawns.empty());
    for (const Spawn& spawn : spawns) {
        EXPECT_EQ(spawn.node->GetComponent<KeyController>()->GetKeyType(), 1);
        auto before = shownBefore.find(spawn.node);
        if (before != shownBefore.end()) {
            EXPECT_EQ(spawn.node->GetComponent<ImageView>()->sprite, before->second);
        }
    }
}

// ---- A recycled key's tasks --------------------------------------------------------------

// How the first key leaves before its tasks are over.
enum class Leave { HitWhileWaiting, ClearedWhileFalling, ClearedWhileWaiting, ClearedWhileFading };

struct RecycledCase {
    const char* name;
    Leave leave;
    bool withController;
};

class RecycledKeyTest : public QuorinManagerTest, public ::testing::WithParamInterface<RecycledCase> {};

// The pool holds one node, so the next key gets the node the first one had. The first key's
// pending task must leave that next key alone: its fall, face, fade and judging are its own.
TEST_P(RecycledKeyTest, APendingTaskOfTheKeyBeforeNeverActsOnTheNodesNextKey) {
    const RecycledCase& param = GetParam();
    SceneNode* model = param.withController ? keyTemplate : MakeKeyTemplate("PlainKey", false);
    UseTemplate(model, 1);
    StartLevel(1, 1);
    game->isGameStopped = true;
    const Handle<RectLayout> first = spawns[0].key;
    SceneNode* node = spawns[0].node;
    auto arrived = [&] { return first->AnchoredPosition().y == kBottomY; };

    switch (param.leave) {
        case Leave::ClearedWhileFalling: RunSeconds(1); break;
        case Leave::HitWhileWaiting:
        case Leave::ClearedWhileWaiting:
            ASSERT_TRUE(RunUntil(arrived));
            RunSeconds(1);
            break;
        case Leave::ClearedWhileFading:
            ASSERT_TRUE(RunUntil(arrived));
            RunSeconds(3.25f);
            ASSERT_LT(Alpha(node), 0.9f) << "fading";
            break;
    }
    if (param.leave == Leave::HitWhileWaiting) {
        ASSERT_TRUE(Controller(first).IsReadyToHit());
        Controller(first).OnHitSuccess();
    }
    const size_t soundsBefore = Sounds().size();
    const int arrivalsBefore = InfoCount(kArrived);

    // The next key falls in under half a second, so it sits hittable while the first key's
    // window and fade would still be running.
    game->scrollSpeed = 2000;
    game->isGameStopped = false;
    spawns.clear();
    StartLevel(1, 1);
    game->isGameStopped = true;
    ASSERT_EQ(spawns.size(), 1u);
    ASSERT_EQ(spawns[0].node, node) << "the pool handed out the same node";
    const Handle<RectLayout> next = spawns[0].key;
    const float x = spawns[0].position.x;
    const float travel = 950.0f / 2000.0f;
    KeyController* controller = param.withController ? &Controller(next) : nullptr;

    // Up to the end of its own hit window, the next key follows only its own clock.
    float elapsed = 0;
    const int windowFrames = static_cast<int>((travel + 3) * 60) - 1;
    for (int frame = 1; frame <= windowFrames; ++frame) {
        Run(1);
        elapsed += kFrame;
        const float t = std::min(elapsed / travel, 1.0f);
        ASSERT_TRUE(IsActive(next)) << "frame " << frame;
        ASSERT_EQ(node->Parent(), strip) << "frame " << frame;
        ASSERT_TRUE(node->ActiveSelf()) << "frame " << frame;
        ASSERT_NEAR(next->AnchoredPosition().y, kTopY + (kBottomY - kTopY) * t, 0.01f) << "frame " << frame;
        ASSERT_EQ(next->AnchoredPosition().x, x) << "frame " << frame;
        ASSERT_EQ(Alpha(node), 1.0f) << "frame " << frame;
        if (controller) {
            ASSERT_EQ(controller->IsReadyToHit(), elapsed >= travel) << "frame " << frame;
        }
        ASSERT_EQ(Sounds().size(), soundsBefore) << "frame " << frame;
    }
    EXPECT_EQ(InfoCount(kArrived) - arrivalsBefore, param.withController ? 1 : 0);

    // Then its own miss, fade and return.
    ASSERT_TRUE(RunUntil([&] { return InPool(node); }, 2));
    EXPECT_EQ(Sounds().size(), soundsBefore + (param.withController ? 1 : 0));
    EXPECT_THAT(keys->activesKey, IsEmpty());
    EXPECT_EQ(keys->RunningTaskCount(), 2u) << "no key task is left: the spawn task's wave wait and the breathing";
    EXPECT_THAT(Errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RecycledKeyTest,
    ::testing::Values(RecycledCase{"HitWhileWaiting", Leave::HitWhileWaiting, true},
                      RecycledCase{"ClearedWhileFalling", Leave::ClearedWhileFalling, true},
                      RecycledCase{"ClearedWhileWaiting", Leave::ClearedWhileWaiting, true},
                      RecycledCase{"ClearedWhileFading", Leave::ClearedWhileFading, true},
                      RecycledCase{"PlainKeyClearedWhileFalling", Leave::ClearedWhileFalling, false},
                      RecycledCase{"PlainKeyClearedWhileWaiting", Leave::ClearedWhileWaiting, false},
                      RecycledCase{"PlainKeyClearedWhileFading", Leave::ClearedWhileFading, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(QuorinManagerTest, AKeyWithoutAControllerFallsIsNeverHittableAndFadesOutSilently) {
    UseTemplate(MakeKeyTemplate("PlainKey", false), 10);
    StartLevel(1, 1);
    game->isGameStopped = true;
    const Handle<RectLayout> key = spawns[0].key;
    SceneNode* node = spawns[0].node;
    ASSERT_TRUE(RunUntil([&] { return key->AnchoredPosition().y == kBottomY; }));
    EXPECT_NEAR(FrameClock::TimeAsDouble() - spawns[0].time, kTravelAt300, 1.5 * kFrame);
    EXPECT_EQ(InfoCount(kArrived), 0);
    const double arrived = FrameClock::TimeAsDouble();
    ASSERT_TRUE(RunUntil([&] { return InPool(node); }));
    EXPECT_NEAR(FrameClock::TimeAsDouble() - arrived, 3.5, kFrame) << "its window, then the fade";
    EXPECT_THAT(Sounds(), IsEmpty());
    EXPECT_EQ(InfoCount("OnMiss"), 0);
    EXPECT_THAT(keys->activesKey, IsEmpty());
}

enum class Phase { Falling, Waiting, Fading };

struct DestroyedCase {
    const char* name;
    Phase phase;
    bool withController;
};

class DestroyedKeyTest : public QuorinManagerTest, public ::testing::WithParamInterface<DestroyedCase> {};

TEST_P(DestroyedKeyTest, ADestroyedKeyNodeEndsItsTasksWithoutTouchingIt) {
    const DestroyedCase& param = GetParam();
    UseTemplate(param.withController ? keyTemplate : MakeKeyTemplate("PlainKey", false), 10);
    StartLevel(1, 1);
    game->isGameStopped = true;
    const Handle<RectLayout> key = spawns[0].key;
    switch (param.phase) {
        case Phase::Falling: RunSeconds(1); break;
        case Phase::Waiting: RunSeconds(kTravelAt300 + 1); break;
        case Phase::Fading: RunSeconds(kTravelAt300 + 3.25f); break;
    }
    ASSERT_TRUE(IsActive(key));
    const std::vector<std::string> sounds = Sounds();
    DestroyImmediate(key->Node());
    // Past the key's window and fade, and past the end of the spawn task's wave.
    RunSeconds(6);
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Sounds(), sounds) << "no miss is judged on a destroyed key";
    EXPECT_THAT(keys->activesKey, IsEmpty()) << "the dead key left the list with its task";
    EXPECT_EQ(keys->RunningTaskCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Phases, DestroyedKeyTest,
                         ::testing::Values(DestroyedCase{"Falling", Phase::Falling, true},
                                           DestroyedCase{"Waiting", Phase::Waiting, true},
                                           DestroyedCase{"Fading", Phase::Fading, true},
                                           DestroyedCase{"PlainFalling", Phase::Falling, false},
                                           DestroyedCase{"PlainWaiting", Phase::Waiting, false},
                                           DestroyedCase{"PlainFading", Phase::Fading, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- Breathing ---------------------------------------------------------------------------

TEST_F(QuorinManagerTest, OneBreathingTaskSwingsTheBackgroundsInOppositePhaseAroundTheirOwnScale) {
    game->isGameStopped = true;
    UseTemplate(keyTemplate, 10);
    const size_t before = TaskScheduler::RunningCount();
    // Level after level, each start at another point of the swing.
    for (int level = 1; level <= 5; ++level) {
        keys->StartSpawning();
        RunFrames(17 * level);
    }
    EXPECT_EQ(TaskScheduler::RunningCount() - before, 2u) << "one spawn task (waiting for play) and one breathing";
    EXPECT_EQ(keys->RunningTaskCount(), 2u);
    EXPECT_FLOAT_EQ(keys->baseScaleX1, 1.0f) << "the swing does not drift from level to level";
    EXPECT_FLOAT_EQ(keys->baseScaleX2, 2.0f);

    keys->StartSpawning();
    EXPECT_EQ(bg->Node()->LocalScale().x, 1 + 0.5f * std::sin(kFrame * 1.5f)) << "its first step runs at once";
    float timer = kFrame * 1.5f;
    float widest = 0;
    for (int frame = 1; frame <= 300; ++frame) {
        RunFrames(1);
        timer += kFrame * 1.5f;
        const Vec3 one = bg->Node()->LocalScale();
        const Vec3 two = bg2->Node()->LocalScale();
        ASSERT_NEAR(one.x, 1 + 0.5f * std::sin(timer), 1e-4f) << "frame " << frame;
        ASSERT_NEAR(two.x - 2, -(one.x - 1), 1e-5f) << "frame " << frame;
        ASSERT_EQ(one.y, 1.0f);
        ASSERT_EQ(two.y, 0.8f);
        ASSERT_EQ(two.z, 1.0f);
        widest = std::max(widest, one.x);
    }
    EXPECT_NEAR(widest, 1.5f, 1e-3f);

    // Scaled time drives it: frozen, it stands still.
    FrameClock::SetTimeScale(0);
    const float held = bg->Node()->LocalScale().x;
    RunFrames(30);
    EXPECT_EQ(bg->Node()->LocalScale().x, held);
}

// ---- Steady play -------------------------------------------------------------------------

TEST_F(QuorinManagerTest, DensePlayAllocatesNothingOnceThePoolHasSeenThePeak) {
    if (!FrameTask::RecyclesFrames()) GTEST_SKIP() << "sanitizer builds give every task frame to the heap";
    UseTemplate(keyTemplate, 10);
    testing::TestSprites sprites;
    for (const char* name : {"up", "down", "left", "right"})
        keys->keySpritesList.push_back(sprites.Add(name, 100, 100));
    // Log lines go nowhere, as on the phone (the capture would keep copies); misses are counted.
    static int misses;
    misses = 0;
    const int sink = Log::AddSink([](LogLevel, std::string_view text) { misses += text == "OnMiss"; });
    StartLevel(40, 45);
    int hits = 0;
    int hitTypesUpTo = 0;
    size_t peak = 0;
    // Each frame the oldest hittable key of a hit type is hit, as a press does.
    auto play = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            RunFrames(1);
            peak = std::max(peak, keys->activesKey.size());
            for (const Handle<RectLayout>& key : keys->activesKey) {
                KeyController& controller = Controller(key);
                if (controller.IsReadyToHit() && controller.GetKeyType() <= hitTypesUpTo) {
                    controller.OnHitSuccess();
                    ++hits;
                    break;
                }
            }
        }
    };
    // Warm-up: half a minute in which nobody hits, so that the most keys are alive at once and
    // the pool, the strip and the key list grow to hold them.
    play(60 * 30);
    const size_t warmPeak = peak;
    // Then the up and down keys are hit and the others missed: every path of a key's life.
    peak = 0;
    misses = 0;
    hitTypesUpTo = 2;
    size_t allocations = 0;
    {
        testing::AllocationCounter counter;
        play(60 * 10);
        allocations = counter.Count();
    }
    Log::RemoveSink(sink);
    ASSERT_LE(peak, warmPeak) << "the warm-up saw the most keys at once";
    EXPECT_GT(warmPeak, 100u);
    EXPECT_GT(hits, 50);
    EXPECT_GT(misses, 50);
    EXPECT_EQ(allocations, 0u);
}

TEST_F(QuorinManagerTest, BothClassesAreBehavioursThatSceneDataCanTune) {
    const auto* manager = BehaviourRegistry::Find("QuorinManager");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->instance(), keys) << "data reaches the one manager";
    for (const char* field : {"fadeDuration", "scaleSpeed", "scaleAmount", "curSpawnInterval", "spawnInterval"}) {
        auto found = manager->fields.find(field);
        ASSERT_NE(found, manager->fields.end()) << field;
        EXPECT_EQ(found->second.kind, BehaviourRegistry::FieldKind::Float) << field;
    }
    manager->fields.at("fadeDuration").set(*keys, 0.25f);
    EXPECT_EQ(keys->fadeDuration, 0.25f);

    const auto* key = BehaviourRegistry::Find("KeyController");
    ASSERT_NE(key, nullptr);
    SceneNode* node = SceneNode::Create("key");
    node->AddComponent<RectLayout>();
    NodeBehaviour* added = key->addTo(*node);
    ASSERT_NE(added, nullptr);
    auto* controller = dynamic_cast<KeyController*>(added);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->keyRect.get(), node->GetComponent<RectLayout>()) << "looked up when created";
}

}  // namespace
}  // namespace quorin
