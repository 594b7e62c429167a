/*
 * Drives the loading panel from its first show to the moment play takes over. The shared fixture
 * builds the world and shows the first level's panel; the tests then click, step frames and
 * compare the button, the bar, the panel's task count and the number of start announcements. A
 * click counts as a start only while the start button is the selected control, so Press selects
 * before it clicks. Frames last 1/60 s, so the 1.5 s fill spans about 90 of them, and the frame
 * counts below leave room for rounding.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextLabel.h"
#include "screens/PanelLoad.h"
#include "support/LogPrinting.h"
#include "tests/screens/LevelPanelsFixture.h"

namespace quorin {
namespace {

using testing::Info;

// The pointers are taken once in SetUp and stay good across hides, because a later InitLevel
// brings the same panel node back instead of building another.
class PanelLoadTest : public testing::LevelPanelsTest {
protected:
    SceneNode* panel = nullptr;
    PanelLoad* load = nullptr;
    ImageView* bar = nullptr;

    void SetUp() override {
        LevelPanelsTest::SetUp();
        panel = StartFirstLevel();
        ASSERT_NE(panel, nullptr);
        load = panel->GetComponent<PanelLoad>();
        ASSERT_NE(load, nullptr);
        bar = panel->Find("progress/bar")->GetComponent<ImageView>();
    }

    SceneNode* StartButton() const { return panel->Find("btn_start"); }
    SceneNode* Progress() const { return panel->Find("progress"); }

    void ExpectWaiting() const {
        EXPECT_TRUE(StartButton()->ActiveSelf());
        EXPECT_FALSE(Progress()->ActiveSelf());
        EXPECT_EQ(bar->fillFraction, 0);
        EXPECT_EQ(load->RunningTaskCount(), 0u);
    }
};

TEST_F(PanelLoadTest, AShowWaitsForThePlayerWithTheBarEmpty) {
    EXPECT_EQ(load->progressbar.get(), bar);
    EXPECT_EQ(load->btn_start.get(), StartButton());
    ExpectWaiting();
    EXPECT_TRUE(game().isGameStopped);
    // Over three seconds, twice the length of a fill, so one that began by itself would have
    // reached its end.
    RunFrames(200);
    ExpectWaiting();
    EXPECT_EQ(events->starts, 0);
}

// The panel comes up before the level's row is read: it names the level once it is loaded,
// and the level after it on the next show, whatever the table wraps to.
TEST_F(PanelLoadTest, ItNamesTheLevelItLoads) {
    TextLabel& shown = *panel->Find("text_level")->GetComponent<TextLabel>();
    EXPECT_EQ(load->text_level.get(), &shown);
    EXPECT_EQ(shown.text, "Level 1");
    // The table has three rows, so level 4 wraps to the first. No frame runs between InitLevel and
    // the check: the text must be right at once.
    const std::pair<int, const char*> cases[] = {{2, "Level 2"}, {3, "Level 3"}, {4, "Level 1"}, {2, "Level 2"}};
    for (const auto& [level, name] : cases) {
        App::PanelMgr()->HideDicPanel(ResPath::Panel_load);
        levels().InitLevel(level);
        ASSERT_TRUE(panel->ActiveSelf());
        EXPECT_EQ(shown.text, name) << "level " << level;
    }
    // Hidden, it no longer follows the announcements.
    App::PanelMgr()->HideDicPanel(ResPath::Panel_load);
    levels().currentLevel = 9;
    levels().UpdateUI();
    EXPECT_EQ(shown.text, "Level 2");
}

TEST_F(PanelLoadTest, OnlyTheStartButtonStartsTheFillAndEveryClickSounds) {
    struct Case {
        const char* name;
        const char* selected;  // nullptr: nothing selected
        bool fills;
    };
    // The start button comes last, since its click hides the button and leaves a task running,
    // which the other two cases expect not to see.
    const Case cases[] = {
        {"another control", "btn_other", false},
        {"nothing selected", nullptr, false},
        {"the start button", "btn_start", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the sound of the previous case, so that what plays afterwards comes from this
        // click.
        SilenceEffects();
        input->SetSelected(c.selected ? panel->Find(c.selected) : nullptr);
        load->OnBtnClick();
        EXPECT_TRUE(AnEffectPlays()) << "click";
        EXPECT_EQ(StartButton()->ActiveSelf(), !c.fills);
        EXPECT_EQ(Progress()->ActiveSelf(), c.fills);
        EXPECT_EQ(load->RunningTaskCount(), c.fills ? 1u : 0u);
    }
}

TEST_F(PanelLoadTest, WithoutAnEventSystemAClickOnlySounds) {
    // From here input dangles, so the click goes straight to the panel and not through Press.
    DestroyImmediate(input->Node());
    ASSERT_EQ(UIEventSystem::Current(), nullptr);
    load->OnBtnClick();
    EXPECT_TRUE(AnEffectPlays());
    ExpectWaiting();
}

// The fill shows on each frame the time measured on the frame before, and hands over on the
// first frame after the one whose measure reached 1.5 s.
TEST_F(PanelLoadTest, TheBarFillsOneFrameLateAndHandsOverToThePlay) {
    LogCapture log;
    const double pressedAt = FrameClock::TimeAsDouble();
    Press(StartButton());
    EXPECT_FALSE(StartButton()->ActiveSelf());
    EXPECT_TRUE(Progress()->ActiveSelf());

    std::vector<double> times{pressedAt};  // times[k]: the clock at the k-th frame after the press
    std::vector<float> fills{bar->fillFraction};
    std::vector<int> starts{events->starts};
    while (events->starts == 0 && times.size() < 200) {
        RunFrames(1);
        times.push_back(FrameClock::TimeAsDouble());
        fills.push_back(bar->fillFraction);
        starts.push_back(events->starts);
    }
    const size_t handOver = times.size() - 1;
    ASSERT_EQ(events->starts, 1) << "the play never started";
    // Keeps handOver - 2 from wrapping below zero and gives the loop at least one frame to
    // compare.
    ASSERT_GE(handOver, 3u);

    EXPECT_EQ(fills[0], 0) << "the press frame";
    EXPECT_EQ(fills[1], 0) << "the frame after it";
    for (size_t k = 2; k < handOver; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        // For k = 2 the frame before measured 1/60 s, so the bar stands at 1/90, about 0.011.
        EXPECT_FLOAT_EQ(fills[k], static_cast<float>((times[k - 1] - pressedAt) / 1.5));
        EXPECT_EQ(starts[k], 0);
    }
    // This frame still shows a measure just short of 1.5 s. One frame is worth 1/90 of the bar, so
    // it stands near 0.989.
    EXPECT_GT(fills[handOver - 1], 0.98f);
    EXPECT_EQ(fills[handOver], 1);
    EXPECT_GE(times[handOver - 1] - pressedAt, 1.5) << "the frame before measured the full duration";
    EXPECT_LT(times[handOver - 2] - pressedAt, 1.5) << "and the one before that did not";

    // The hand-over: play starts on the panel, which goes half a second later.
    EXPECT_FALSE(game().isGameStopped);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "关卡 1 已开始"));
    EXPECT_EQ(load->RunningTaskCount(), 1u) << "the level start runs on the panel";
    // Half a second is 30 frames; one less must still show the panel, and one more must not.
    RunFrames(29);
    EXPECT_TRUE(panel->ActiveSelf());
    RunFrames(2);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(load->RunningTaskCount(), 0u);
    EXPECT_EQ(events->starts, 1);
}

TEST_F(PanelLoadTest, AHideMidFillEndsItAndTheNextShowWaitsAgain) {
    Press(StartButton());
    RunFrames(45);
    // Frame 45 shows the measure of frame 44: 44/90, about 0.49.
    ASSERT_GT(bar->fillFraction, 0.4f);
    App::PanelMgr()->HideDicPanel(ResPath::Panel_load);
    EXPECT_EQ(load->RunningTaskCount(), 0u);
    // Two seconds, enough for a fill that survived the hide to finish and start the play.
    RunFrames(120);
    EXPECT_EQ(events->starts, 0) << "the fill ended with the hide";
    EXPECT_TRUE(game().isGameStopped);

    levels().InitLevel(levels().currentLevel);
    ASSERT_TRUE(panel->ActiveSelf());
    ExpectWaiting();

    // A new press fills from the start again.
    Press(StartButton());
    RunFrames(1);
    EXPECT_EQ(bar->fillFraction, 0);
    RunFrames(100);
    EXPECT_EQ(events->starts, 1);
}

TEST_F(PanelLoadTest, FrozenTimeHoldsTheFill) {
    Press(StartButton());
    RunFrames(30);
    FrameClock::SetTimeScale(0);
    // The bar runs one frame behind, so it needs this frame to catch up with the last measure
    // before its value is taken as held.
    RunFrames(1);
    const float held = bar->fillFraction;
    RunFrames(300);
    EXPECT_EQ(bar->fillFraction, held);
    EXPECT_EQ(events->starts, 0);
    FrameClock::SetTimeScale(1);
    // Half a second was filled before the freeze; the remaining second takes 60 frames and the
    // hand-over one more.
    RunFrames(70);
    EXPECT_EQ(events->starts, 1);
}

// A template without the bar: nothing is filled on screen, and the level still starts after
// the same 1.5 s.
class PanelLoadWithoutBarTest : public testing::LevelPanelsTest {
protected:
    // The base SetUp writes what this returns, so the panel is built from it from the start. The
    // level text and the progress group are absent as well.
    testing::ArchiveBuilder Archive() const override {
        return testing::LevelPanelsArchive(R"({"nodes": [{"name": "PanelLoad", "behaviours": [{"type": "PanelLoad"}],
            "children": [{"name": "btn_start",
                "button": {"onClick": [{"node": "..", "type": "PanelLoad", "method": "OnBtnClick"}]}}]}]})");
    }
};

TEST_F(PanelLoadWithoutBarTest, TheLevelStillStarts) {
    SceneNode* panel = StartFirstLevel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->GetComponent<PanelLoad>()->progressbar);
    Press(panel->Find("btn_start"));
    EXPECT_FALSE(panel->Find("btn_start")->ActiveSelf());
    // At 90 frames the measure has at best just reached 1.5 s, and the hand-over comes a frame
    // later. The second extra frame allows for rounding in the summed clock.
    RunFrames(90);
    EXPECT_EQ(events->starts, 0);
    RunFrames(2);
    EXPECT_EQ(events->starts, 1);
    RunFrames(31);
    EXPECT_FALSE(panel->ActiveSelf());
}

}  // namespace
}  // namespace quorin
