/*
 * Follows a tip through its cycle: TipsManager shows it under a layer, 1.5 s later it leaves the
 * layer for the scene root, and 0.3 s after that it is switched off and queued in the panel pool.
 * ShowFirst starts the cycle and notes the time, and the helpers step frames and measure from that
 * moment on the scaled clock. Several tests show the tip again at a chosen point of the cycle,
 * where the steps still pending from the earlier show meet the new one. The others check how
 * values become text and how the panel finds its label.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/App.h"
#include "core/ResPath.h"
#include "panels/PanelObjectPool.h"
#include "panels/TipsManager.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"
#include "platform/runtime/TypeName.h"
#include "platform/ui/TextLabel.h"
#include "screens/PanelTip.h"
#include "support/ArchiveBuilder.h"
#include "support/DataFolderTest.h"
#include "support/LogPrinting.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Warning;

constexpr const char* kActiveExists = "An active panel instance already exists. Reusing existing instance.";
// The length of one test frame, used as the slack a timed wait may overrun by.
constexpr double kFrame = 1.0 / 60.0;

// The UI archive with the tip panel as the game ships it: the behaviour on the root and a
// label "text_tip" that starts with a text of its own.
class PanelTipTest : public testing::DataFolderTest {
protected:
    SceneNode* layer = nullptr;

    // Only writes the archive; the panel itself is loaded by the first ShowTipsPanel, which is why
    // ShowFirst has to wait some frames.
    void SetUp() override {
        DataFolderTest::SetUp();
        testing::ArchiveBuilder archive;
        archive.Template("PanelTips", R"({"nodes": [{"name": "PanelTips", "behaviours": [{"type": "PanelTip"}],
                                          "children": [{"name": "text_tip", "text": {"text": "old"}}]}]})");
        WriteArchive(std::string(ResPath::BundleURL), archive);
        layer = SceneNode::Create("LayerTop");
    }

    TipsManager& tips() { return *App::tipsMgr(); }

    // The tip panel instance: the front of the pool's queue for its name.
    SceneNode* TipNode() {
        // Reads the front entry and leaves it in the queue. The instance stays listed here while
        // it is on screen, so the tests can find it at any point of its cycle.
        auto& pools = App::panelPool()->panelPools;
        auto found = pools.find(ResPath::Panel_tips);
        return found == pools.end() || found->second.Empty() ? nullptr : found->second.At(0).get();
    }
    static std::string TextOf(SceneNode* tip) { return tip->Find("text_tip")->GetComponent<TextLabel>()->text; }
    // Zero when there is no queue for the key. A recycled panel is queued under its node name,
    // "PanelTips(Clone)", apart from the queue TipNode reads, so this count tells how often the
    // panel was put back.
    size_t Queued(std::string_view key) {
        auto& pools = App::panelPool()->panelPools;
        auto found = pools.find(key);
        return found == pools.end() ? 0 : found->second.Count();
    }

    // Shows the first tip, which loads the panel, and waits for it; its time is `shownAt`.
    SceneNode* ShowFirst(std::any value) {
        tips().ShowTipsPanel(layer, "tips", std::move(value));
        EXPECT_TRUE(RunFramesUntil([&] { return TipNode() && TipNode()->ActiveSelf(); }));
        shownAt = FrameClock::TimeAsDouble();
        return TipNode();
    }
    double SinceShown() const { return FrameClock::TimeAsDouble() - shownAt; }
    // Steps frames until the condition holds (at most ten seconds of frames) and returns the
    // scaled time since the first show, or NaN when it never held.
    template <class Condition>
    double SecondsUntil(Condition condition) {
        // The condition is tested before each step, so one that already holds costs no frame. NaN
        // fails both comparisons in ExpectWithinAFrameAfter, so a wait that never ended cannot
        // pass.
        for (int frame = 0; frame < 600 && !condition(); ++frame) RunFrames(1);
        return condition() ? SinceShown() : std::numeric_limits<double>::quiet_NaN();
    }
    // Needs a running clock: at time scale 0 the loop would not end. The 1e-9 keeps rounding from
    // adding a frame when, say, 60 steps of 1/60 s sum to just under 1.
    void RunUntilSinceShown(double seconds) {
        while (SinceShown() < seconds - 1e-9) RunFrames(1);
    }
    // A wait of `seconds` ends in the first frame at which that much time has passed.
    static void ExpectWithinAFrameAfter(double elapsed, double seconds) {
        // For 1.5 s this accepts about 1.5 to 1.5167.
        EXPECT_GE(elapsed, seconds - 1e-6);
        EXPECT_LE(elapsed, seconds + kFrame + 1e-6);
    }

    // The show that elapsed times are measured from. ShowFirst sets it; a test that times a later
    // show must set it again itself.
    double shownAt = 0;
};

TEST_F(PanelTipTest, ATipShowsItsValueForOneAndAHalfSecondsAndIsPooledThreeTenthsLater) {
    LogCapture log;
    SceneNode* tip = ShowFirst(42);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(TextOf(tip), "42");
    EXPECT_EQ(tip->Parent(), layer);

    // This wait and the next one both count from the show, so the 1.8 below is the total and not a
    // further 1.8 s.
    ExpectWithinAFrameAfter(SecondsUntil([&] { return tip->Parent() != layer; }), 1.5);
    EXPECT_EQ(tip->Parent(), nullptr) << "taken to the scene root";
    EXPECT_TRUE(tip->ActiveSelf()) << "still on screen until the pool takes it";
    EXPECT_EQ(Queued("PanelTips(Clone)"), 0u);

    ExpectWithinAFrameAfter(SecondsUntil([&] { return !tip->ActiveSelf(); }), 1.8);
    EXPECT_EQ(Queued("PanelTips(Clone)"), 1u);
    EXPECT_EQ(tip->GetComponent<PanelTip>()->RunningTaskCount(), 0u);
    EXPECT_THAT(log.Entries(), IsEmpty());

    // The next tip is the same node, shown again for its own 1.5 s.
    tips().ShowTipsPanel(layer, "tips", std::string("again"));
    // The panel is already loaded, so this show takes effect within the call and no frame is
    // needed before the checks.
    EXPECT_EQ(TipNode(), tip);
    EXPECT_TRUE(tip->ActiveSelf());
    EXPECT_EQ(tip->Parent(), layer);
    EXPECT_EQ(TextOf(tip), "again");
    shownAt = FrameClock::TimeAsDouble();
    ExpectWithinAFrameAfter(SecondsUntil([&] { return tip->Parent() != layer; }), 1.5);
}

TEST_F(PanelTipTest, WhileTheTimeScaleIsZeroTheTipStays) {
    SceneNode* tip = ShowFirst(std::string("frozen"));
    ASSERT_NE(tip, nullptr);
    FrameClock::SetTimeScale(0);
    // 200 frames would be over 3.3 s at normal speed, well past the hide. As the scaled clock
    // stood still, the wait below still measures 1.5 s from the show.
    RunFrames(200);
    EXPECT_EQ(tip->Parent(), layer);
    FrameClock::SetTimeScale(1);
    ExpectWithinAFrameAfter(SecondsUntil([&] { return tip->Parent() != layer; }), 1.5);
}

TEST_F(PanelTipTest, ASecondTipOneSecondLaterIsTakenOffByTheFirstShowsHide) {
    SceneNode* tip = ShowFirst(std::string("first"));
    ASSERT_NE(tip, nullptr);
    RunUntilSinceShown(1.0);

    // Opened after the first show, so the log holds only what the second one reports.
    LogCapture log;
    tips().ShowTipsPanel(layer, "tips", std::string("second"));
    EXPECT_EQ(TipNode(), tip);
    EXPECT_EQ(TextOf(tip), "second");
    EXPECT_EQ(tip->Parent(), layer);
    // The first hide is due at 1.5 s and the second at 2.5 s. The first is not cancelled, so the
    // second tip is on the layer for only half a second.
    EXPECT_EQ(tip->GetComponent<PanelTip>()->RunningTaskCount(), 2u) << "one hide per show";

    ExpectWithinAFrameAfter(SecondsUntil([&] { return tip->Parent() != layer; }), 1.5);
    ExpectWithinAFrameAfter(SecondsUntil([&] { return !tip->ActiveSelf(); }), 1.8);
    EXPECT_EQ(tip->GetComponent<PanelTip>()->RunningTaskCount(), 0u) << "the pooling ended the second hide";

    // Past the second show's own 1.5 s: its hide never ran, so the panel was recycled once.
    RunUntilSinceShown(3.0);
    // The second show's own pooling would have come at 1.0 + 1.5 + 0.3 = 2.8 s, so at 3.0 s a
    // second recycling would show as a count of 2.
    EXPECT_EQ(Queued("PanelTips(Clone)"), 1u);
    EXPECT_FALSE(tip->ActiveSelf());
    EXPECT_THAT(log.Entries(), ElementsAre(Warning(kActiveExists)));
}

TEST_F(PanelTipTest, ATipShownAgainBeforeThePendingPoolingIsPooledWhenThatStepRuns) {
    SceneNode* tip = ShowFirst(std::string("first"));
    ASSERT_NE(tip, nullptr);
    ExpectWithinAFrameAfter(SecondsUntil([&] { return tip->Parent() != layer; }), 1.5);
    // 1.6 s lies between leaving the layer at 1.5 s and the pooling at 1.8 s: the tip is at the
    // scene root but still active, so the next show reuses it with a warning.
    RunUntilSinceShown(1.6);

    LogCapture log;
    tips().ShowTipsPanel(layer, "tips", std::string("again"));
    EXPECT_EQ(tip->Parent(), layer);
    EXPECT_TRUE(tip->ActiveSelf());
    EXPECT_EQ(TextOf(tip), "again");

    // The pending pooling is not put off by the new show, so the tip shown at 1.6 s goes after
    // about 0.2 s.
    ExpectWithinAFrameAfter(SecondsUntil([&] { return !tip->ActiveSelf(); }), 1.8);
    EXPECT_EQ(tip->Parent(), nullptr) << "the pooling takes it off its parent";
    EXPECT_EQ(layer->ChildCount(), 0u);
    EXPECT_EQ(tip->GetComponent<PanelTip>()->RunningTaskCount(), 0u) << "the new hide ended with it";

    // The new show's hide would have been due at 3.1 s and its pooling at 3.4 s; by 3.5 s both
    // would have left their mark.
    RunUntilSinceShown(3.5);
    EXPECT_EQ(Queued("PanelTips(Clone)"), 1u);
    EXPECT_THAT(log.Entries(), ElementsAre(Warning(kActiveExists)));

    // Pooled for good, it comes back on the next show.
    tips().ShowTipsPanel(layer, "tips", std::string("later"));
    EXPECT_TRUE(tip->ActiveSelf());
    EXPECT_EQ(tip->Parent(), layer);
    EXPECT_EQ(TextOf(tip), "later");
}

TEST_F(PanelTipTest, TipValuesShowInTheirTextForm) {
    struct Case {
        const char* what;
        std::any value;
        // No value means there is no text to show, which differs from an empty string, a text in
        // its own right.
        std::optional<std::string> expected;
    };
    // Not const, so that the any below holds a char*, a different type from const char*. Only the
    // pointer is stored, so the array has to outlive the cases.
    char letters[] = "mutable";
    // The long long is 2^53 + 1, which a trip through double would round to 9007199254740992. 0.1f
    // must show in float precision, not with the extra digits it gains as a double. A char shows
    // as a letter but an unsigned char as a number.
    const Case cases[] = {
        {"string", std::string("Well done"), "Well done"},
        {"string in Chinese", std::string("太棒了"), "太棒了"},
        {"empty string", std::string(), ""},
        {"string_view", std::string_view("view"), "view"},
        {"const char*", static_cast<const char*>("pointer"), "pointer"},
        {"char*", static_cast<char*>(letters), "mutable"},
        {"char", 'x', "x"},
        {"bool true", true, "True"},
        {"bool false", false, "False"},
        {"int", 42, "42"},
        {"negative int", -7, "-7"},
        {"unsigned", 7u, "7"},
        {"long long", 9007199254740993LL, "9007199254740993"},
        {"unsigned char", static_cast<unsigned char>(200), "200"},
        {"float", 0.1f, "0.1"},
        {"double", 36.5, "36.5"},
        {"large double", 1e21, "1E+21"},
        {"negative zero", -0.0, "0"},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {"long double", 2.5L, "2.5"},
        {"no value", std::any(), std::nullopt},
        {"null pointer", static_cast<const char*>(nullptr), std::nullopt},
        {"other type", std::vector<int>{1, 2}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PanelTip::TipText(c.value), c.expected) << c.what;
}

TEST_F(PanelTipTest, WithoutATextToShowTheLabelKeepsItsTextAndTheTipStillTakesItselfOff) {
    SceneNode* tip = ShowFirst(std::string("kept"));
    ASSERT_NE(tip, nullptr);
    auto* panel = tip->GetComponent<PanelTip>();
    ASSERT_EQ(panel->textStr.get(), tip->Find("text_tip")->GetComponent<TextLabel>());

    LogCapture log;
    // The calls go straight to the component, past the manager, so no reuse warning gets into the
    // log. Here the "tips" key is absent and the other keys are ignored.
    panel->InitializePanel({{"level", 7}, {"other", std::string("ignored")}});
    panel->InitializePanel({{"tips", std::any()}});
    panel->InitializePanel({{"tips", static_cast<const char*>(nullptr)}});
    EXPECT_EQ(TextOf(tip), "kept");
    EXPECT_THAT(log.Entries(), IsEmpty()) << "nothing to show is not a fault";

    panel->InitializePanel({{"tips", std::vector<int>{1}}});
    EXPECT_EQ(TextOf(tip), "kept");
    EXPECT_THAT(log.Entries(),
                ElementsAre(Warning("Tip value has no text form: " + ReadableTypeName(typeid(std::vector<int>)))));
    // One from ShowFirst and four from the direct calls. No frame has run since the first show, so
    // all five are due at the same moment.
    EXPECT_EQ(panel->RunningTaskCount(), 5u) << "every show starts its hide";

    ExpectWithinAFrameAfter(SecondsUntil([&] { return !tip->ActiveSelf(); }), 1.8);
}

TEST_F(PanelTipTest, APanelWithoutTextTipStillShowsAndRecyclesItself) {
    // Built by hand, outside the archive and the pool, so the pool first meets this node when it
    // recycles itself.
    SceneNode* bare = SceneNode::Create("TipWithoutText", layer);
    auto* panel = bare->AddComponent<PanelTip>();
    EXPECT_FALSE(panel->textStr);
    shownAt = FrameClock::TimeAsDouble();

    panel->InitializePanel({{"tips", 42}});

    ExpectWithinAFrameAfter(SecondsUntil([&] { return bare->Parent() != layer; }), 1.5);
    EXPECT_EQ(bare->Parent(), nullptr);
    ExpectWithinAFrameAfter(SecondsUntil([&] { return !bare->ActiveSelf(); }), 1.8);
    EXPECT_EQ(Queued("TipWithoutText"), 1u) << "queued under its node name";
}

TEST_F(PanelTipTest, ACloneFindsItsOwnLabel) {
    SceneNode* tip = ShowFirst(std::string("original"));
    ASSERT_NE(tip, nullptr);
    SceneNode* copy = Instantiate(*tip, layer);
    ASSERT_NE(copy, nullptr);
    auto* copied = copy->GetComponent<PanelTip>();
    // The copy has to bind to the label below itself; a handle carried over from the original
    // would write the "3" into the wrong tip.
    EXPECT_EQ(copied->textStr.get(), copy->Find("text_tip")->GetComponent<TextLabel>());
    copied->InitializePanel({{"tips", 3}});
    EXPECT_EQ(TextOf(copy), "3");
    EXPECT_EQ(TextOf(tip), "original");
}

}  // namespace
}  // namespace quorin
