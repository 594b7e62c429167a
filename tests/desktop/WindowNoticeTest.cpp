#include <gtest/gtest.h>

#include "desktop/WindowNotice.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/SceneNode.h"
#include "support/AllocationCounter.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

class WindowNoticeTest : public testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        notice = WindowNotice::Create();
        RunFrames(1);
    }
    // Frames of 1/60 s until that much real time has gone by.
    void RunSeconds(double seconds) {
        const double until = FrameClock::UnscaledTimeAsDouble() + seconds;
        while (FrameClock::UnscaledTimeAsDouble() < until) RunFrames(1);
    }

    Handle<WindowNotice> notice;
};

// The first Escape asks, for a moment; a second within it quits; one after it asks again.
TEST_F(WindowNoticeTest, AQuitIsAskedForOnceAndTheQuestionGoesAfterAMoment) {
    EXPECT_FALSE(notice->Shown());
    EXPECT_FALSE(notice->ConfirmQuit());
    EXPECT_TRUE(notice->Shown());
    EXPECT_EQ(notice->Line(), "Press Escape again to quit");
    RunSeconds(1);
    EXPECT_TRUE(notice->ConfirmQuit()) << "within the moment";
    EXPECT_FALSE(notice->Shown());

    EXPECT_FALSE(notice->ConfirmQuit());
    RunSeconds(WindowNotice::kQuitSeconds + 0.1);
    EXPECT_FALSE(notice->Shown());
    EXPECT_FALSE(notice->ConfirmQuit()) << "too late: asked again";
}

// Away, "Paused" stays up however long; back, it stays a moment more. Another line replaces it.
TEST_F(WindowNoticeTest, PausedShowsWhileAwayAndAMomentAfter) {
    notice->SetAway(true);
    EXPECT_EQ(notice->Line(), "Paused");
    RunSeconds(5);
    EXPECT_TRUE(notice->Shown());
    notice->SetAway(false);
    RunSeconds(WindowNotice::kPausedSeconds - 0.2);
    EXPECT_TRUE(notice->Shown());
    RunSeconds(0.3);
    EXPECT_FALSE(notice->Shown());

    notice->SetAway(true);
    EXPECT_FALSE(notice->ConfirmQuit()) << "the paused line is no quit question";
    EXPECT_EQ(notice->Line(), "Press Escape again to quit");
}

TEST_F(WindowNoticeTest, ShowingALineAllocatesNothing) {
    // Once round, so that the frame loop has seen the notice come and go.
    for (int i = 0; i < 4; ++i) {
        notice->SetAway(i % 2 == 0);
        notice->ConfirmQuit();
        RunFrames(1);
    }
    testing::AllocationCounter allocations;
    for (int i = 0; i < 20; ++i) {
        notice->SetAway(i % 2 == 0);
        notice->ConfirmQuit();
        RunFrames(1);
    }
    EXPECT_EQ(allocations.Count(), 0u);
}

}  // namespace
}  // namespace quorin
