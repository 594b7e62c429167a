/*
 * These tests pin down how the pool loads, reuses, recycles and trims panels. A request looks at
 * the front of the queue under the panel name and hands that node over at once, or loads and
 * clones the template over later frames and queues the clone inactive. Recycling waits, then
 * deactivates the node, moves it to the root and queues it under its node name, so one node can
 * stand in two queues or several times in one. Trimming drops entries from the front at once, but
 * the nodes die at the end of the frame, so tests run a frame before they look at handles.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/PanelObjectPool.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Scene.h"
#include "tests/panels/PanelFixture.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::Arrival;
using testing::Error;
using testing::kActiveExists;
using testing::PanelProbe;
using testing::Warning;

// Shared base for the request tests and for the recycling and trimming fixtures further down.
class PanelObjectPoolTest : public testing::PanelWorldTest {};

TEST_F(PanelObjectPoolTest, FirstRequestClonesUnderTheParentOnALaterFrameAndPoolsTheClone) {
    LogCapture log;
    Arrival arrival;
    pool().InstantiatePanel(ResPath::BundleURL, "PanelLoad", layer, arrival.Callback());
    EXPECT_EQ(arrival.calls, 0) << "the archive's asset load completes on a later frame";
    EXPECT_EQ(layer->ChildCount(), 0u);

    ASSERT_TRUE(RunFramesUntil([&] { return arrival.calls > 0; }));
    // More frames after the arrival, so that a second callback or a second clone would be noticed.
    RunFrames(3);
    EXPECT_EQ(arrival.calls, 1);
    SceneNode* panel = arrival.node.get();
    ASSERT_NE(panel, nullptr);
    // The node name differs from the key "PanelLoad" it is queued under. Recycling goes by the
    // node name and so fills a different queue.
    EXPECT_EQ(panel->Name(), "PanelLoad(Clone)");
    EXPECT_EQ(panel->Parent(), layer);
    EXPECT_EQ(layer->ChildCount(), 1u);
    // The template's local values, not recomputed for the scaled layer.
    EXPECT_EQ(panel->LocalPosition(), (Vec3{10, 20, 0}));
    EXPECT_EQ(panel->LocalRotation(), 15);
    EXPECT_EQ(panel->LocalScale(), (Vec3{2, 2, 1}));
    EXPECT_NE(panel->Find("btn_start"), nullptr);
    // Pooled inactive; showing it is the caller's part.
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_THAT(QueuedNodes("PanelLoad"), ElementsAre(panel));
    EXPECT_TRUE(pool().IsInPanelPool(panel));
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(PanelObjectPoolTest, LaterRequestsGetTheSameNodeAtOnceAndWarnOnlyWhenItIsActive) {
    SceneNode* panel = Request("PanelLoad", layer);
    ASSERT_NE(panel, nullptr);
    SceneNode* otherParent = SceneNode::Create("Elsewhere");
    // Taken after the first load and after the extra parent was created, so the later requests
    // should leave it unchanged.
    const uint32_t liveBefore = ObjectTable::LiveCount();

    // The inactive state comes round again after the active one, which shows that the warning
    // follows the present state and does not stick.
    for (bool active : {false, true, false}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        panel->SetActive(active);
        LogCapture log;
        Arrival again;
        pool().InstantiatePanel(ResPath::BundleURL, "PanelLoad", otherParent, again.Callback());

        EXPECT_EQ(again.calls, 1) << "handed over at once, without a load";
        EXPECT_EQ(again.node.get(), panel);
        EXPECT_EQ(panel->Parent(), layer) << "the pool does not move it";
        EXPECT_EQ(panel->ActiveSelf(), active);
        if (active) {
            EXPECT_THAT(log.Entries(), ElementsAre(Warning(kActiveExists)));
        } else {
            EXPECT_THAT(log.Entries(), IsEmpty());
        }
    }
    RunFrames(3);
    EXPECT_EQ(ObjectTable::LiveCount(), liveBefore) << "nothing was loaded or cloned";
    // Handing a panel out does not take it off its queue, so there is still one entry after three
    // reuses.
    EXPECT_EQ(Queued("PanelLoad"), 1u);
}

TEST_F(PanelObjectPoolTest, TwoEarlyRequestsEachCloneAndGetTheirOwnClone) {
    Arrival first;
    Arrival second;
    pool().InstantiatePanel(ResPath::BundleURL, "PanelLoad", layer, first.Callback());
    // The first load is still pending and its queue is empty, so this request starts a load of its
    // own and does not share the first one's clone.
    pool().InstantiatePanel(ResPath::BundleURL, "PanelLoad", layer, second.Callback());
    ASSERT_TRUE(RunFramesUntil([&] { return first.calls > 0 && second.calls > 0; }));
    RunFrames(3);

    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    ASSERT_TRUE(first.node);
    ASSERT_TRUE(second.node);
    EXPECT_NE(first.node, second.node);
    EXPECT_EQ(layer->ChildCount(), 2u);
    EXPECT_THAT(QueuedNodes("PanelLoad"), ElementsAre(first.node.get(), second.node.get()));
    // The front serves every later request.
    EXPECT_EQ(Request("PanelLoad", layer), first.node.get());
}

TEST_F(PanelObjectPoolTest, ADestroyedFrontDropsTheWholeQueueAndTheNameIsLoadedAgain) {
    Arrival first;
    Arrival second;
    pool().InstantiatePanel(ResPath::BundleURL, "PanelLoad", layer, first.Callback());
    pool().InstantiatePanel(ResPath::BundleURL, "PanelLoad", layer, second.Callback());
    ASSERT_TRUE(RunFramesUntil([&] { return first.calls > 0 && second.calls > 0; }));
    // The first clone arrived first and is the front, so the queue now starts with a dead handle
    // followed by a live node.
    DestroyImmediate(first.node.get());

    LogCapture log;
    SceneNode* reloaded = Request("PanelLoad", layer);

    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, second.node.get()) << "the live clone behind the front went with the queue";
    EXPECT_THAT(QueuedNodes("PanelLoad"), ElementsAre(reloaded));
    // The second clone still exists under the layer, but the pool no longer knows it and will not
    // hand it out again.
    EXPECT_FALSE(pool().IsInPanelPool(second.node.get()));
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(PanelObjectPoolTest, EmptyPanelNameIsWarnedAboutAndGetsNoCallback) {
    LogCapture log;
    Arrival arrival;
    // Unlike a failed load, which calls back with nothing, an empty name is refused without a
    // callback, so a caller must not wait for one.
    pool().InstantiatePanel(ResPath::BundleURL, "", layer, arrival.Callback());
    RunFrames(5);
    EXPECT_EQ(arrival.calls, 0);
    EXPECT_THAT(log.Entries(), ElementsAre(Warning("Failed to instantiate panel: invalid resource path")));
    EXPECT_THAT(pool().panelPools, IsEmpty());
}

TEST_F(PanelObjectPoolTest, FailedLoadsLogEachStepCallBackWithNothingAndPoolNothing) {
    struct Case {
        const char* label;
        const char* bundlePath;
        const char* panelName;
        bool managerReportsFirst;  // the archive manager's own line comes before the pool's
        // Exact lines in order: one for the failed load step, then one for the panel that could
        // not be made. Just the missing archive names the archive in its first line.
        std::vector<std::string> poolErrors;
    };
    // The last two cases need a readable archive, so their path has to be the one the fixture
    // wrote. They differ in whether the asset is absent or present but not a template.
    const Case cases[] = {
        {"missing archive", "AssetBundles/no_such_archive", "PanelLoad", true,
         {"Failed to load AssetBundle: AssetBundles/no_such_archive", "Failed to load panel from AssetBundle: PanelLoad"}},
        {"no such template", "AssetBundles/ui_assets", "PanelMissing", false,
         {"Failed to load panel from AssetBundle: PanelMissing", "Failed to load panel from AssetBundle: PanelMissing"}},
        {"an asset of another kind", "AssetBundles/ui_assets", "PanelSprite", false,
         {"Failed to load panel from AssetBundle: PanelSprite", "Failed to load panel from AssetBundle: PanelSprite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log;
        const size_t layerChildren = layer->ChildCount();
        Arrival arrival;
        pool().InstantiatePanel(c.bundlePath, c.panelName, layer, arrival.Callback());
        ASSERT_TRUE(RunFramesUntil([&] { return arrival.calls > 0; }));
        RunFrames(3);

        EXPECT_EQ(arrival.calls, 1);
        EXPECT_FALSE(arrival.node);
        std::vector<std::string> errors = log.Lines(LogLevel::Error);
        // The emptiness check keeps front() valid if nothing was logged; the comparison below then
        // reports the missing lines.
        if (c.managerReportsFirst && !errors.empty()) {
            EXPECT_THAT(errors.front(), StartsWith("Failed to load AssetBundle from URL: "));
            errors.erase(errors.begin());
        }
        EXPECT_EQ(errors, c.poolErrors);
        // Not even an empty queue is left under the name.
        EXPECT_FALSE(pool().panelPools.contains(c.panelName));
        EXPECT_EQ(layer->ChildCount(), layerChildren);
    }
}

TEST_F(PanelObjectPoolTest, AFailedLoadIsTriedAgainByTheNextRequest) {
    const std::string path = "AssetBundles/late_assets";
    Arrival failed;
    {
        // Keeps the errors of the first attempt apart from the later capture, which has to stay
        // empty.
        LogCapture quiet;
        pool().InstantiatePanel(path, "PanelResult", layer, failed.Callback());
        ASSERT_TRUE(RunFramesUntil([&] { return failed.calls > 0; }));
    }
    ASSERT_FALSE(failed.node);

    // The archive appears after the failure, so the retry can succeed only if the failed result
    // was not remembered for this path.
    WriteArchive(path, testing::PanelArchive());
    LogCapture log;
    Arrival retried;
    pool().InstantiatePanel(path, "PanelResult", layer, retried.Callback());
    ASSERT_TRUE(RunFramesUntil([&] { return retried.calls > 0; }));

    ASSERT_TRUE(retried.node);
    EXPECT_EQ(retried.node->Name(), "PanelResult(Clone)");
    EXPECT_THAT(log.Entries(), IsEmpty());
}

// A shown panel: active under the layer, moved and scaled away from the template's values.
class RecycleTest : public PanelObjectPoolTest {
protected:
    SceneNode* panel = nullptr;

    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests below can use the
    // panel without checking it. A requested panel arrives inactive and is activated here as a
    // caller would do.
    void SetUp() override {
        PanelObjectPoolTest::SetUp();
        panel = Request("PanelLoad", layer);
        ASSERT_NE(panel, nullptr);
        panel->SetActive(true);
    }
};

TEST_F(RecycleTest, ARecycledPanelStaysActiveUntilTheWaitEndsThenIsPooledAtTheRootInPlace) {
    // Local (10, 20) under a layer at (100, 200) with scale 0.5 gives world (105, 210). Moving to
    // the root has to keep that, so the local values change: the scale goes from 2 to 1.
    const Vec3 worldBefore = panel->WorldPosition();
    LogCapture log;
    pool().RecyclePanel(panel, 0.3f);

    RunFrames(16);  // 0.27 s
    EXPECT_TRUE(panel->ActiveSelf());
    // During the wait the panel keeps its parent; HidePanel, by contrast, detaches the panel
    // before it starts waiting.
    EXPECT_EQ(panel->Parent(), layer);
    EXPECT_EQ(Queued("PanelLoad(Clone)"), 0u);

    RunFrames(4);  // 0.33 s
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(panel->Parent(), nullptr);
    EXPECT_EQ(panel->OwnerScene(), &SceneManager::ActiveScene());
    EXPECT_EQ(layer->ChildCount(), 0u);
    const Vec3 worldAfter = panel->WorldPosition();
    EXPECT_NEAR(worldAfter.x, worldBefore.x, 1e-3);
    EXPECT_NEAR(worldAfter.y, worldBefore.y, 1e-3);
    EXPECT_NEAR(panel->LocalScale().x, 1.0f, 1e-5) << "2 under a layer of 0.5";
    // Queued under its node name, and still the front of its panel name.
    EXPECT_THAT(QueuedNodes("PanelLoad(Clone)"), ElementsAre(panel));
    EXPECT_THAT(QueuedNodes("PanelLoad"), ElementsAre(panel));
    EXPECT_THAT(log.Entries(), IsEmpty());
    EXPECT_EQ(Request("PanelLoad", layer), panel);
}

TEST_F(RecycleTest, ARecycleWaitsInScaledTimeAndStandsStillAtTimeScaleZero) {
    pool().RecyclePanel(panel, 0.3f);
    FrameClock::SetTimeScale(0);
    // Two seconds' worth of frames, far beyond the 0.3 s wait, yet none of it counts at scale
    // zero.
    RunFrames(120);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(panel->Parent(), layer);

    FrameClock::SetTimeScale(2);
    // At scale 2 a frame counts 2/60 s, so 8 frames give 0.27 s and 10 give 0.33 s. That the panel
    // is still active after 8 shows that the frozen frames added nothing.
    RunFrames(8);  // 0.27 s of scaled time
    EXPECT_TRUE(panel->ActiveSelf());
    RunFrames(2);  // 0.33 s
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_THAT(QueuedNodes("PanelLoad(Clone)"), ElementsAre(panel));
}

TEST_F(RecycleTest, EveryRecycleQueuesThePanelOnceMore) {
    for (int i = 0; i < 3; ++i) {
        // With a wait of zero the recycle is finished after one frame, so each pass adds its entry
        // before the next begins.
        pool().RecyclePanel(panel, 0);
        RunFrames(1);
    }
    EXPECT_THAT(QueuedNodes("PanelLoad(Clone)"), ElementsAre(panel, panel, panel));
    EXPECT_THAT(QueuedNodes("PanelLoad"), ElementsAre(panel));
}

TEST_F(RecycleTest, AbsentPanelsAreWarnedAboutAndAPanelGoneDuringTheWaitIsLeftAlone) {
    // A handle that once held a node and now holds a dead one has to be treated like a handle that
    // was empty from the start.
    Handle<SceneNode> destroyed(SceneNode::Create("Gone"));
    DestroyImmediate(destroyed.get());
    {
        LogCapture log;
        pool().RecyclePanel(Handle<SceneNode>(), 0.3f);
        pool().RecyclePanel(destroyed, 0.3f);
        EXPECT_THAT(log.Entries(), ElementsAre(Warning("Failed to recycle panel: panel is null"),
                                               Warning("Failed to recycle panel: panel is null")));
        // The refusal happens before a wait is started, so no task is left running.
        EXPECT_EQ(pool().RunningTaskCount(), 0u);
    }

    LogCapture log;
    pool().RecyclePanel(panel, 0.3f);
    DestroyImmediate(panel);
    // Half a second, well past the wait, so the task has ended without creating a queue for the
    // node name.
    RunFrames(30);
    EXPECT_EQ(pool().RunningTaskCount(), 0u);
    EXPECT_FALSE(pool().panelPools.contains("PanelLoad(Clone)"));
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(RecycleTest, PendingRecyclesSurviveASceneLoad) {
    SceneManager::RegisterBuilder("Next", [](Scene&) {});
    panel->SetParent(nullptr, true);
    Handle<SceneNode> kept(SceneNode::Create("Keeper"));
    // The scene load would destroy the panel along with its layer. Under a kept node it survives,
    // so the test is about the pending wait and not about the panel's lifetime.
    kept->KeepAcrossSceneLoads();
    panel->SetParent(kept.get(), true);
    pool().RecyclePanel(panel, 0.3f);
    SceneManager::LoadScene("Next");
    RunFrames(1);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Next");
    // The load has taken effect and the wait is still counting; the 20 frames that follow bring it
    // to about 0.35 s.
    EXPECT_EQ(pool().RunningTaskCount(), 1u);
    RunFrames(20);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_THAT(QueuedNodes("PanelLoad(Clone)"), ElementsAre(panel));
}

TEST_F(PanelObjectPoolTest, AFullRecycleQueueLosesItsOldestEntryDestroyedAtTheEndOfTheFrame) {
    const int bound = pool().MaxPoolSize();
    ASSERT_EQ(bound, 100);
    std::vector<Handle<SceneNode>> boxes;
    // One node more than the bound, 101 in all. They share a name because recycling queues by node
    // name, which puts them into one queue.
    for (int i = 0; i <= bound; ++i) boxes.emplace_back(SceneNode::Create("Box"));
    for (int i = 0; i < bound; ++i) pool().RecyclePanel(boxes[i], 0);
    RunFrames(1);
    ASSERT_EQ(Queued("Box"), static_cast<size_t>(bound));

    // The 101st entry pushes out the front, so the queue stays at 100 and now runs from boxes[1]
    // to boxes[100].
    pool().RecyclePanel(boxes[bound], 0);
    RunFrames(1);

    EXPECT_FALSE(boxes[0]) << "the oldest went";
    for (int i = 1; i <= bound; ++i) EXPECT_TRUE(boxes[i]) << i;
    std::vector<SceneNode*> queued = QueuedNodes("Box");
    ASSERT_EQ(queued.size(), static_cast<size_t>(bound));
    EXPECT_EQ(queued.front(), boxes[1].get());
    EXPECT_EQ(queued.back(), boxes[bound].get());
}

TEST_F(PanelObjectPoolTest, APanelRecycledOverAndOverIsNotDestroyedForBeingItsOwnOldestEntry) {
    Handle<SceneNode> tip(SceneNode::Create("PanelTips(Clone)"));
    // 105 recycles of one node: from the 101st on, the entry pushed out is the node being queued.
    // Destroying it as the oldest would leave the whole queue pointing at a dead node.
    for (int i = 0; i < pool().MaxPoolSize() + 5; ++i) {
        pool().RecyclePanel(tip, 0);
        RunFrames(1);
    }
    EXPECT_TRUE(tip);
    EXPECT_EQ(Queued("PanelTips(Clone)"), static_cast<size_t>(pool().MaxPoolSize()));
    EXPECT_EQ(QueuedNodes("PanelTips(Clone)").front(), tip.get());
}

// Queues filled through AddPanelToPool with plain nodes, some of them made active again.
class TrimTest : public PanelObjectPoolTest {
protected:
    // The key is passed on its own, so node names and queue names differ here. The returned
    // handles let a test see which nodes were destroyed after the queue has let go of them.
    std::vector<Handle<SceneNode>> Fill(const std::string& key, int count) {
        std::vector<Handle<SceneNode>> nodes;
        for (int i = 0; i < count; ++i) {
            nodes.emplace_back(SceneNode::Create(key + std::to_string(i)));
            pool().AddPanelToPool(key, nodes.back());
        }
        return nodes;
    }
    // A handle turns false once its node is destroyed, so this counts survivors whether or not
    // they are still queued.
    static int Alive(const std::vector<Handle<SceneNode>>& nodes) {
        int alive = 0;
        for (const auto& node : nodes) alive += node ? 1 : 0;
        return alive;
    }
};

TEST_F(TrimTest, AddPanelToPoolQueuesTheInstanceInactive) {
    std::vector<Handle<SceneNode>> nodes = Fill("PanelResult", 2);
    EXPECT_FALSE(nodes[0]->ActiveSelf());
    EXPECT_FALSE(nodes[1]->ActiveSelf());
    EXPECT_THAT(QueuedNodes("PanelResult"), ElementsAre(nodes[0].get(), nodes[1].get()));
}

TEST_F(TrimTest, CleanPoolTakesTheCountOffTheFrontOfEachQueueActiveOnesToo) {
    struct Case {
        int count;
        size_t leftOfFifteen;
        size_t leftOfThree;
    };
    // Zero and negative counts take nothing. Ten leaves 5 of 15 and empties the queue of 3, and
    // two leaves 13 and 1, so the count applies to each queue separately and stops at its end.
    for (const Case& c : {Case{0, 15, 3}, Case{-2, 15, 3}, Case{10, 5, 0}, Case{2, 13, 1}}) {
        SCOPED_TRACE("CleanPool(" + std::to_string(c.count) + ")");
        pool().panelPools.clear();
        std::vector<Handle<SceneNode>> fifteen = Fill("PanelLoad", 15);
        std::vector<Handle<SceneNode>> three = Fill("PanelTips", 3);
        // Active fronts would stop CleanPoolAll; here they have to go like the others.
        fifteen[0]->SetActive(true);
        three[0]->SetActive(true);

        pool().CleanPool(c.count);
        EXPECT_EQ(Queued("PanelLoad"), c.leftOfFifteen);
        EXPECT_EQ(Queued("PanelTips"), c.leftOfThree);
        EXPECT_TRUE(pool().panelPools.contains("PanelTips")) << "keys stay";
        if (c.leftOfFifteen > 0) {
            // 15 minus what is left is the number taken, which is also the index of the first
            // survivor: a count of 10 leaves 5, so fifteen[10] is the new front.
            EXPECT_EQ(QueuedNodes("PanelLoad").front(), fifteen[15 - c.leftOfFifteen].get());
        }
        EXPECT_EQ(Alive(fifteen), 15) << "destroyed at the end of the frame";
        RunFrames(1);
        EXPECT_EQ(static_cast<size_t>(Alive(fifteen)), c.leftOfFifteen);
        EXPECT_EQ(static_cast<size_t>(Alive(three)), c.leftOfThree);
    }
}

TEST_F(TrimTest, CheckAndCleanPoolTrimsOnceAllQueuesHoldTheBoundRepeatsIncluded) {
    std::vector<Handle<SceneNode>> many = Fill("PanelLoad", 60);
    Handle<SceneNode> repeated(SceneNode::Create("PanelTips(Clone)"));
    // One node queued 39 times, so the total of 99 counts entries and not distinct nodes.
    for (int i = 0; i < 39; ++i) pool().AddPanelToPool("PanelTips(Clone)", repeated);

    pool().CheckAndCleanPool();  // 99 entries
    EXPECT_EQ(Queued("PanelLoad"), 60u);
    EXPECT_EQ(Queued("PanelTips(Clone)"), 39u);

    // The hundredth entry reaches the bound, and each queue then loses ten: 60 becomes 50 and 40
    // becomes 30.
    pool().AddPanelToPool("PanelTips(Clone)", repeated);
    pool().CheckAndCleanPool();  // 100 entries
    EXPECT_EQ(Queued("PanelLoad"), 50u);
    EXPECT_EQ(Queued("PanelTips(Clone)"), 30u);
    RunFrames(1);
    EXPECT_EQ(Alive(many), 50);
    // The ten entries taken from this queue all held the same node, so it is destroyed although 30
    // entries for it remain.
    EXPECT_FALSE(repeated);
}

TEST_F(TrimTest, CleanPoolAllStopsEachQueueAtItsFirstActiveFront) {
    std::vector<Handle<SceneNode>> load = Fill("PanelLoad", 4);
    // Two inactive entries, an active one, then another inactive one: the first two go and the
    // sweep stops at load[2], which also shields load[3].
    load[2]->SetActive(true);
    std::vector<Handle<SceneNode>> result = Fill("PanelResult", 3);
    result[0]->SetActive(true);
    std::vector<Handle<SceneNode>> tips = Fill("PanelTips", 2);
    // A dead front does not stop the sweep the way an active one does; it is dropped and the live
    // entry behind it is destroyed.
    DestroyImmediate(tips[0].get());

    pool().CleanPoolAll();

    EXPECT_THAT(QueuedNodes("PanelLoad"), ElementsAre(load[2].get(), load[3].get()));
    EXPECT_THAT(QueuedNodes("PanelResult"), ElementsAre(result[0].get(), result[1].get(), result[2].get()))
        << "inactive entries behind an active front stay";
    EXPECT_EQ(Queued("PanelTips"), 0u);
    EXPECT_EQ(pool().panelPools.size(), 3u) << "keys stay";
    RunFrames(1);
    EXPECT_FALSE(load[0]);
    EXPECT_FALSE(load[1]);
    EXPECT_TRUE(load[2]);
    EXPECT_TRUE(load[3]);
    EXPECT_EQ(Alive(result), 3);
    EXPECT_FALSE(tips[1]);
}

TEST_F(PanelObjectPoolTest, IsInPanelPoolKnowsEveryPooledNodeByIdentity) {
    SceneNode* loadPanel = Request("PanelLoad", layer);
    SceneNode* tipsPanel = Request("PanelTips", layer);
    ASSERT_NE(loadPanel, nullptr);
    ASSERT_NE(tipsPanel, nullptr);
    tipsPanel->SetActive(true);
    // Carries the very name of the pooled clone, so a lookup by name would take it for a pooled
    // node.
    SceneNode* namesake = SceneNode::Create("PanelLoad(Clone)");

    EXPECT_TRUE(pool().IsInPanelPool(loadPanel));
    EXPECT_TRUE(pool().IsInPanelPool(tipsPanel)) << "active ones too";
    EXPECT_FALSE(pool().IsInPanelPool(namesake)) << "an equal name is not the same node";
    EXPECT_FALSE(pool().IsInPanelPool(layer));
    EXPECT_FALSE(pool().IsInPanelPool(nullptr));

    // Takes the single entry of each queue, the active one included. No frame has run since, so
    // the nodes still exist and the pointers can be asked about; membership ends with the entry
    // and not with the node.
    pool().CleanPool(1);
    EXPECT_FALSE(pool().IsInPanelPool(loadPanel));
    EXPECT_FALSE(pool().IsInPanelPool(tipsPanel));
}

}  // namespace
}  // namespace quorin
