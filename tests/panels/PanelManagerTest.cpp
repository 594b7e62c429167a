/*
 * These tests drive the panel manager and the tips manager against the fixture's small archive,
 * running frames by hand. Named panels go through ShowDicPanel and HideDicPanel and are looked up
 * in panelDictionary, while ShowPanel takes its panel from the pool and reports through a
 * callback. A first show has to load, so a test runs frames until the node or the callback arrives
 * before it reads a result; a panel already in the pool is delivered within the call. Tips go the
 * same way but share one parameter map owned by the tips manager. Hiding passes a panel back to
 * the pool after a short wait.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "panels/PanelManager.h"
#include "panels/TipsManager.h"
#include "platform/runtime/FrameClock.h"
#include "tests/panels/PanelFixture.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::Arrival;
using testing::kActiveExists;
using testing::PanelProbe;
using testing::Warning;

class PanelManagerTest : public testing::PanelWorldTest {
protected:
    // Gives null both for a name without an entry and for an entry whose node was destroyed, so
    // waiting on it also works for a reload. A test that must tell the two apart asks the
    // dictionary itself. Using find keeps the lookup from adding an entry.
    SceneNode* Named(const std::string& panelName) {
        auto found = panels().panelDictionary.find(panelName);
        return found == panels().panelDictionary.end() ? nullptr : found->second.get();
    }
    // Shows through ShowPanel and waits for the completion.
    SceneNode* Show(const std::string& panelName, SceneNode* parentObject, SharedPanelParameters parameters) {
        // The callback writes into this local, so the frames have to run until it was called
        // before the function returns.
        Arrival arrival;
        panels().ShowPanel(panelName, parentObject, arrival.Callback(), std::move(parameters));
        EXPECT_TRUE(RunFramesUntil([&] { return arrival.calls > 0; })) << panelName;
        return arrival.node.get();
    }
};

TEST_F(PanelManagerTest, FirstShowDicPanelShowsOnlyOnceLoadedAndTheSecondReactivatesWithoutMoving) {
    LogCapture log;
    panels().ShowDicPanel(ResPath::Panel_load, layer);
    // The name gets no entry while the load is pending; the entry and the child of the layer
    // appear together with the loaded node.
    EXPECT_EQ(Named("PanelLoad"), nullptr);
    EXPECT_EQ(layer->ChildCount(), 0u);

    ASSERT_TRUE(RunFramesUntil([&] { return Named("PanelLoad") != nullptr; }));
    SceneNode* panel = Named("PanelLoad");
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(panel->Parent(), layer);
    EXPECT_EQ(panel->LocalPosition(), (Vec3{10, 20, 0})) << "the template's placement, not reset";
    EXPECT_EQ(panel->LocalScale(), (Vec3{2, 2, 1}));

    panels().HideDicPanel(ResPath::Panel_load);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(panel->Parent(), layer);

    SceneNode* otherLayer = SceneNode::Create("OtherLayer");
    // Moved away from the template's (10, 20) so that a second show which reset the placement
    // would be noticed.
    panel->SetLocalPosition({-3, 4, 0});
    panels().ShowDicPanel(ResPath::Panel_load, otherLayer);
    EXPECT_TRUE(panel->ActiveSelf()) << "at once";
    EXPECT_EQ(Named("PanelLoad"), panel);
    EXPECT_EQ(panel->Parent(), layer) << "never reparented after creation";
    EXPECT_EQ(panel->LocalPosition(), (Vec3{-3, 4, 0}));
    EXPECT_EQ(otherLayer->ChildCount(), 0u);
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(PanelManagerTest, ShowDicPanelOfAnActivePanelRunsNoHookAgain) {
    panels().ShowDicPanel(ResPath::Panel_load, layer);
    ASSERT_TRUE(RunFramesUntil([&] { return Named("PanelLoad") != nullptr; }));
    PanelProbe* probe = Named("PanelLoad")->GetComponent<PanelProbe>();
    // The first show may have run hooks of its own, so the counts are taken now and just the
    // change from here on is compared.
    const int enabled = probe->enabled;
    const int disabled = probe->disabled;

    panels().ShowDicPanel(ResPath::Panel_load, layer);
    panels().ShowDicPanel(ResPath::Panel_load, layer);

    EXPECT_EQ(probe->enabled, enabled);
    EXPECT_EQ(probe->disabled, disabled);
    EXPECT_THAT(probe->initialized, IsEmpty()) << "named panels take no parameters";
}

TEST_F(PanelManagerTest, HideDicPanelOfANameNeverShownOrOfADestroyedNodeDoesNothing) {
    LogCapture log;
    panels().HideDicPanel(ResPath::Panel_tutorial);
    EXPECT_THAT(panels().panelDictionary, IsEmpty());

    panels().ShowDicPanel(ResPath::Panel_result, layer);
    ASSERT_TRUE(RunFramesUntil([&] { return Named("PanelResult") != nullptr; }));
    // Leaves an entry whose handle is dead, the second case that hiding has to pass over silently.
    DestroyImmediate(Named("PanelResult"));
    panels().HideDicPanel(ResPath::Panel_result);
    // Named would give null here whether or not the entry was still there, so the key itself is
    // checked.
    EXPECT_TRUE(panels().panelDictionary.contains("PanelResult")) << "entries stay";
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(PanelManagerTest, ShowDicPanelAfterItsNodeWasDestroyedLoadsItAgain) {
    panels().ShowDicPanel(ResPath::Panel_result, layer);
    ASSERT_TRUE(RunFramesUntil([&] { return Named("PanelResult") != nullptr; }));
    // Kept as a handle because a raw pointer would dangle after the destroy, and the new node
    // might even be given the same address.
    const Handle<SceneNode> first(Named("PanelResult"));
    DestroyImmediate(first.get());

    panels().ShowDicPanel(ResPath::Panel_result, layer);
    ASSERT_TRUE(RunFramesUntil([&] { return Named("PanelResult") != nullptr; }));
    EXPECT_NE(Handle<SceneNode>(Named("PanelResult")), first);
    EXPECT_TRUE(Named("PanelResult")->ActiveSelf());
}

TEST_F(PanelManagerTest, AFailedShowDicPanelKeepsNothingAndTheNextCallTriesAgain) {
    LogCapture log;
    panels().ShowDicPanel("PanelMissing", layer);
    // ShowDicPanel has no callback to wait for, so the two error lines of a failed load mark its
    // end. The extra frames after that would let a late entry show up.
    ASSERT_TRUE(RunFramesUntil([&] { return log.Lines(LogLevel::Error).size() >= 2; }));
    RunFrames(3);
    EXPECT_FALSE(panels().panelDictionary.contains("PanelMissing"));
    EXPECT_EQ(layer->ChildCount(), 0u);

    // Without clearing, the two lines of the first attempt would satisfy the wait below at once.
    log.Clear();
    panels().ShowDicPanel("PanelMissing", layer);
    EXPECT_TRUE(RunFramesUntil([&] { return log.Lines(LogLevel::Error).size() >= 2; })) << "loaded again";
}

TEST_F(PanelManagerTest, ShowPanelActivatesPlacesResetsAndThenInitializesThePanel) {
    auto parameters = std::make_shared<PanelParameters>();
    (*parameters)["tips"] = std::string("hello");
    LogCapture log;
    Arrival arrival;
    panels().ShowPanel(ResPath::Panel_tips, layer, arrival.Callback(), parameters);
    EXPECT_EQ(arrival.calls, 0);
    ASSERT_TRUE(RunFramesUntil([&] { return arrival.calls > 0; }));

    SceneNode* panel = arrival.node.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panels().panel.get(), panel);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(panel->Parent(), layer);
    PanelProbe* probe = panel->GetComponent<PanelProbe>();
    ASSERT_EQ(probe->initialized.size(), 1u);
    // The probe copied these values inside InitializePanel, so they prove the order: activating,
    // reparenting and resetting were done before the call. The template has position (5, 5, 0) and
    // scale (3, 3, 1), so zeros and ones can come only from the reset.
    const PanelProbe::Initialized& call = probe->initialized[0];
    EXPECT_EQ(call.parameters, parameters.get()) << "the caller's map, not a copy";
    EXPECT_EQ(call.tips, "hello");
    EXPECT_TRUE(call.active);
    EXPECT_EQ(call.parent, layer);
    EXPECT_EQ(call.position, (Vec3{0, 0, 0}));
    EXPECT_EQ(call.rotation, 0);
    EXPECT_EQ(call.scale, (Vec3{1, 1, 1}));
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(PanelManagerTest, ShowPanelWithoutParametersHandsAnEmptyMap) {
    SceneNode* panel = Show(std::string(ResPath::Panel_tips), layer, nullptr);
    ASSERT_NE(panel, nullptr);
    PanelProbe* probe = panel->GetComponent<PanelProbe>();
    ASSERT_EQ(probe->initialized.size(), 1u);
    // A panel can read the map without a null check. It is read here after the show has completed,
    // so the substitute map has to outlive the InitializePanel call.
    ASSERT_NE(probe->initialized[0].parameters, nullptr);
    EXPECT_TRUE(probe->initialized[0].parameters->empty());
}

TEST_F(PanelManagerTest, OverlappingShowsBothGoUnderTheParentOfTheLaterCall) {
    SceneNode* secondLayer = SceneNode::Create("SecondLayer");
    Arrival first;
    Arrival second;
    panels().ShowPanel(ResPath::Panel_tips, layer, first.Callback(), nullptr);
    // Issued before the first load is done, so nothing is pooled yet and a second clone is made.
    // The first panel also ends under the second layer, so the parent is not bound to the request
    // that named it.
    panels().ShowPanel(ResPath::Panel_tips, secondLayer, second.Callback(), nullptr);
    ASSERT_TRUE(RunFramesUntil([&] { return first.calls > 0 && second.calls > 0; }));

    ASSERT_TRUE(first.node);
    ASSERT_TRUE(second.node);
    EXPECT_NE(first.node, second.node);
    EXPECT_EQ(first.node->Parent(), secondLayer);
    EXPECT_EQ(second.node->Parent(), secondLayer);
    EXPECT_EQ(layer->ChildCount(), 0u);
}

TEST_F(PanelManagerTest, ShowPanelWarnsWhenThePanelOrTheParentIsMissingAndStillCallsBack) {
    {
        LogCapture log;
        EXPECT_EQ(Show("PanelMissing", layer, nullptr), nullptr);
        // Contains is used instead of an exact list because the failed load logs its own errors as
        // well.
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "Failed to show panel at path"));
        EXPECT_FALSE(panels().panel);
    }

    // Pooled already, so the completion runs at once, with no parent to go under.
    SceneNode* tip = Show(std::string(ResPath::Panel_tips), layer, nullptr);
    ASSERT_NE(tip, nullptr);
    // An inactive front avoids the pool's warning about an active instance, and it lets the test
    // see that a show without a parent does not activate the panel.
    tip->SetActive(false);
    LogCapture log;
    Arrival arrival;
    panels().ShowPanel(ResPath::Panel_tips, nullptr, arrival.Callback(), nullptr);
    EXPECT_EQ(arrival.calls, 1);
    EXPECT_EQ(arrival.node.get(), tip);
    EXPECT_FALSE(tip->ActiveSelf());
    EXPECT_EQ(tip->Parent(), layer);
    // The one call comes from the first show; without a parent the panel is handed back but not
    // initialized again.
    EXPECT_EQ(tip->GetComponent<PanelProbe>()->initialized.size(), 1u);
    EXPECT_THAT(log.Entries(), ElementsAre(Warning("Failed to show panel at path")));
}

TEST_F(PanelManagerTest, HidePanelLeavesThePanelActiveAtTheRootForAMomentThenPoolsIt) {
    SceneNode* tip = Show(std::string(ResPath::Panel_tips), layer, nullptr);
    ASSERT_NE(tip, nullptr);
    // The show reset the tip to local zero, so it stands at the layer's own (100, 200). Detaching
    // it with its local values would put it at the origin instead.
    const Vec3 worldBefore = tip->WorldPosition();
    LogCapture log;

    panels().HidePanel(tip);
    EXPECT_TRUE(tip->ActiveSelf());
    EXPECT_EQ(tip->Parent(), nullptr);
    EXPECT_NEAR(tip->WorldPosition().x, worldBefore.x, 1e-3);
    EXPECT_NEAR(tip->WorldPosition().y, worldBefore.y, 1e-3);
    // At 60 frames a second the wait ends somewhere between frame 16 and frame 20. Checking on
    // both sides keeps the test independent of the exact frame.
    RunFrames(16);  // 0.27 s
    EXPECT_TRUE(tip->ActiveSelf());
    RunFrames(4);  // 0.33 s
    EXPECT_FALSE(tip->ActiveSelf());
    // Recycling queues by node name, which carries the "(Clone)" suffix, and not by the panel name
    // used for the request.
    EXPECT_THAT(QueuedNodes("PanelTips(Clone)"), ElementsAre(tip));
    EXPECT_THAT(log.Entries(), IsEmpty());

    panels().HidePanel(Handle<SceneNode>());
    EXPECT_THAT(log.Entries(), ElementsAre(Warning("Failed to hide panel: panel is null")));
}

TEST_F(PanelManagerTest, RecycleHiddenPanelsHidesThePooledChildrenThatAreInactive) {
    SceneNode* hiddenTip = Show(std::string(ResPath::Panel_tips), layer, nullptr);
    SceneNode* shownLoad = Request("PanelLoad", layer);
    SceneNode* result = Request("PanelResult", layer);
    ASSERT_NE(hiddenTip, nullptr);
    ASSERT_NE(shownLoad, nullptr);
    ASSERT_NE(result, nullptr);
    // ShowPanel leaves its panel active while a plain pool request leaves it inactive, so the
    // three states are set explicitly: two hidden panels with a shown one between them.
    hiddenTip->SetActive(false);
    shownLoad->SetActive(true);
    result->SetActive(false);
    // Inactive but unknown to the pool, so it shows that being hidden is not enough to be
    // recycled.
    SceneNode* plain = SceneNode::Create("NotAPanel", layer);
    plain->SetActive(false);

    panels().RecycleHiddenPanels(layer);

    // Hiding moves them to the root; the others stay.
    std::vector<SceneNode*> left;
    for (size_t i = 0; i < layer->ChildCount(); ++i) left.push_back(layer->Child(i));
    EXPECT_THAT(left, ElementsAre(shownLoad, plain));
    EXPECT_EQ(hiddenTip->Parent(), nullptr);
    EXPECT_EQ(result->Parent(), nullptr);
    RunFrames(20);
    EXPECT_THAT(QueuedNodes("PanelTips(Clone)"), ElementsAre(hiddenTip));
    EXPECT_THAT(QueuedNodes("PanelResult(Clone)"), ElementsAre(result));
    EXPECT_FALSE(pool().panelPools.contains("PanelLoad(Clone)"));

    // An empty layer handle has to be tolerated; the call returning is all that is checked.
    panels().RecycleHiddenPanels(Handle<SceneNode>());
}

TEST_F(PanelManagerTest, DestroyAllPanelsDestroysThePooledPanelsNotShownAndCheckAndCleanPoolTrims) {
    panels().ShowDicPanel(ResPath::Panel_load, layer);
    panels().ShowDicPanel(ResPath::Panel_result, layer);
    ASSERT_TRUE(RunFramesUntil([&] { return Named("PanelLoad") && Named("PanelResult"); }));
    // Makes the one panel inactive and leaves the other active, which is what decides between them
    // in DestroyAllPanels.
    panels().HideDicPanel(ResPath::Panel_result);
    const Handle<SceneNode> load(Named("PanelLoad"));
    const Handle<SceneNode> result(Named("PanelResult"));

    panels().DestroyAllPanels();
    // Pooled nodes are destroyed at the end of the frame, so one has to pass before the handles
    // tell the outcome.
    RunFrames(1);
    EXPECT_TRUE(load);
    EXPECT_FALSE(result);

    // Below the bound, nothing is trimmed; at the bound each queue loses up to ten.
    panels().CheckAndCleanPool();
    EXPECT_EQ(Queued("PanelLoad"), 1u);
    // With the one PanelLoad entry left, 99 fillers bring the total to the bound of 100. Trimming
    // then takes ten from the front of a queue or whatever it holds: 1 becomes 0 and 99 becomes
    // 89.
    for (int i = 0; i < 99; ++i) pool().AddPanelToPool("Filler", SceneNode::Create("Filler"));
    panels().CheckAndCleanPool();
    EXPECT_EQ(Queued("PanelLoad"), 0u);
    EXPECT_EQ(Queued("Filler"), 89u);
}

class TipsManagerTest : public PanelManagerTest {
protected:
    // The front of the "PanelTips" queue is the clone that later shows reuse. Null stands for no
    // queue yet, an empty queue or a destroyed front.
    SceneNode* TipNode() {
        auto found = pool().panelPools.find("PanelTips");
        return found == pool().panelPools.end() || found->second.Empty() ? nullptr : found->second.At(0).get();
    }
};

TEST_F(TipsManagerTest, SetPanelParameterAddsOrReplacesInTheMapItself) {
    PanelParameters& map = tips().GetPanelParameters();
    EXPECT_TRUE(map.empty());
    tips().SetPanelParameter("tips", std::string("first"));
    tips().SetPanelParameter("count", 3);
    // Replaces a string by an int under the same key, so the value's type may change too; any_cast
    // would throw if the old string were still there.
    tips().SetPanelParameter("tips", 42);

    EXPECT_EQ(&map, tips().parameters.get());
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(std::any_cast<int>(map.at("tips")), 42);
    EXPECT_EQ(std::any_cast<int>(map.at("count")), 3);
}

TEST_F(TipsManagerTest, ATipShownTwiceIsTheSameNodeResetAndInitializedAgainWithTheSameMap) {
    tips().ShowTipsPanel(layer, "tips", std::string("first"));
    // A clone enters the queue inactive, so finding it there does not yet mean that it is shown.
    ASSERT_TRUE(RunFramesUntil([&] { return TipNode() && TipNode()->ActiveSelf(); }));
    SceneNode* tip = TipNode();
    tip->SetLocalPosition({70, 80, 0});
    tip->SetLocalRotation(45);
    tip->SetLocalScale({4, 4, 1});
    SceneNode* otherLayer = SceneNode::Create("OtherLayer");

    LogCapture log;
    // The tip is pooled and still active, so this show completes within the call and logs the
    // reuse warning checked at the end.
    tips().ShowTipsPanel(otherLayer, "tips", std::string("second"));

    EXPECT_EQ(TipNode(), tip);
    EXPECT_EQ(tip->Parent(), otherLayer);
    EXPECT_EQ(tip->LocalPosition(), (Vec3{0, 0, 0}));
    EXPECT_EQ(tip->LocalRotation(), 0);
    EXPECT_EQ(tip->LocalScale(), (Vec3{1, 1, 1}));
    PanelProbe* probe = tip->GetComponent<PanelProbe>();
    ASSERT_EQ(probe->initialized.size(), 2u);
    EXPECT_EQ(probe->initialized[0].parameters, &tips().GetPanelParameters());
    EXPECT_EQ(probe->initialized[1].parameters, &tips().GetPanelParameters());
    // Both calls received the same map, but the probe copied the text each time, which is why the
    // earlier value can still be seen.
    EXPECT_EQ(probe->initialized[0].tips, "first");
    EXPECT_EQ(probe->initialized[1].tips, "second");
    EXPECT_THAT(log.Entries(), ElementsAre(Warning(kActiveExists)));
}

TEST_F(TipsManagerTest, KeysOfEarlierTipsStayInTheMap) {
    tips().ShowTipsPanel(layer, "tips", std::string("one"));
    // No frame runs between these calls, so the map is filled by the call itself and does not
    // depend on a panel having arrived.
    tips().ShowTipsPanel(layer, "level", 7);
    tips().ShowTipsPanel(layer, "tips", std::string("two"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : tips().GetPanelParameters()) keys.push_back(key);
    EXPECT_THAT(keys, UnorderedElementsAre("tips", "level"));
    EXPECT_EQ(std::any_cast<std::string>(tips().GetPanelParameters().at("tips")), "two");
}

TEST_F(TipsManagerTest, ATipStillLoadingReadsTheMapAsItIsWhenItArrives) {
    tips().ShowTipsPanel(layer, "tips", std::string("early"));
    // Overwrites the value while the clone is still loading. A snapshot taken by ShowTipsPanel
    // would give "early" instead.
    tips().SetPanelParameter("tips", std::string("late"));
    ASSERT_TRUE(RunFramesUntil([&] { return TipNode() != nullptr; }));
    // The wait above ends once the clone is queued; these frames leave room for its
    // initialization, and for a wrong second one.
    RunFrames(2);
    PanelProbe* probe = TipNode()->GetComponent<PanelProbe>();
    ASSERT_EQ(probe->initialized.size(), 1u);
    EXPECT_EQ(probe->initialized[0].tips, "late");
}

}  // namespace
}  // namespace quorin
