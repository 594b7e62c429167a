#include <limits>

#include "platform/runtime/FrameClock.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

class FrameClockTest : public testing::WorldTest {};

TEST_F(FrameClockTest, ScaledAndUnscaledTimeAdvancePerFrame) {
    struct Case {
        float timeScale;
        double realDelta;
        float expectedDelta;
        float expectedUnscaledDelta;
    };
    const Case cases[] = {
        {1.0f, 0.02, 0.02f, 0.02f},
        {0.0f, 0.02, 0.0f, 0.02f},  // frozen game, real time goes on
        {2.0f, 0.02, 0.04f, 0.02f},
        {1.0f, 5.0, 1.0f / 3, 1.0f / 3},  // a stall is capped
        {1.0f, -1.0, 0.0f, 0.0f},         // a clock going backwards does not rewind the game
        {-3.0f, 0.02, 0.0f, 0.02f},       // a negative scale counts as 0
        {1.0f, std::numeric_limits<double>::quiet_NaN(), 0.0f, 0.0f},  // a broken clock reads as no time
    };
    for (const Case& c : cases) {
        FrameClock::Reset();
        FrameClock::SetTimeScale(c.timeScale);
        FrameClock::BeginFrame(c.realDelta);
        FrameClock::BeginFrame(c.realDelta);
        EXPECT_FLOAT_EQ(FrameClock::DeltaTime(), c.expectedDelta) << c.timeScale << " " << c.realDelta;
        EXPECT_FLOAT_EQ(FrameClock::UnscaledDeltaTime(), c.expectedUnscaledDelta);
        EXPECT_FLOAT_EQ(FrameClock::Time(), 2 * c.expectedDelta);
        EXPECT_FLOAT_EQ(FrameClock::UnscaledTime(), 2 * c.expectedUnscaledDelta);
        EXPECT_EQ(FrameClock::FrameCount(), 2u);
    }
}

// A hold stops scaled time but leaves the time scale to the game: a scale set during the
// hold is the one the clock runs at once the hold ends.
TEST_F(FrameClockTest, AHoldStopsScaledTimeAndKeepsTheGamesTimeScale) {
    FrameClock::SetTimeScale(2);
    FrameClock::BeginFrame(0.02);
    FrameClock::HoldScaledTime(true);
    FrameClock::BeginFrame(0.02);
    EXPECT_FLOAT_EQ(FrameClock::DeltaTime(), 0);
    EXPECT_FLOAT_EQ(FrameClock::Time(), 0.04f);
    EXPECT_FLOAT_EQ(FrameClock::UnscaledTime(), 0.04f);
    EXPECT_FLOAT_EQ(FrameClock::TimeScale(), 2) << "the game's own scale reads back unchanged";
    FrameClock::SetTimeScale(0.5f);
    FrameClock::BeginFrame(0.02);
    EXPECT_FLOAT_EQ(FrameClock::DeltaTime(), 0) << "a scale set during the hold waits for its end";
    FrameClock::HoldScaledTime(false);
    FrameClock::BeginFrame(0.02);
    EXPECT_FLOAT_EQ(FrameClock::DeltaTime(), 0.01f);
    FrameClock::HoldScaledTime(true);
    Runtime::Reset();
    EXPECT_FALSE(FrameClock::ScaledTimeHeld()) << "a fresh world starts unheld";
}

TEST_F(FrameClockTest, ResetStartsTheClockAfresh) {
    FrameClock::SetTimeScale(0);
    FrameClock::SetMaximumDeltaTime(1);
    RunFrames(10);
    Runtime::Reset();
    EXPECT_EQ(FrameClock::FrameCount(), 0u);
    EXPECT_EQ(FrameClock::Time(), 0.0f);
    EXPECT_EQ(FrameClock::TimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(FrameClock::MaximumDeltaTime(), 1.0f / 3);
}

}  // namespace
}  // namespace quorin
