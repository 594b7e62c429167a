/*
 * Checks the random generator for replay, for bounds and for even spread. The generator is shared
 * state behind static calls, so each test sets a seed before it draws; with a fixed seed the
 * statistical checks give the same result on each run. Replay tests compare whole sequences of
 * mixed draws, range tests look at bounds and coverage, and the uniformity tests compare shares
 * with tolerances far wider than chance would explain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "platform/runtime/Random.h"

namespace quorin {
namespace {

// A mixed run of draws, so replay checks cover every kind of draw.
std::vector<double> DrawMixed(int count) {
    // A double holds each int and each float exactly, so comparing two of these lists compares the
    // draws themselves without rounding.
    std::vector<double> draws;
    for (int i = 0; i < count; ++i) {
        // Int arguments pick the int overload and the float literals below pick the float one, so
        // a count of 200 gives 600 draws of three kinds.
        draws.push_back(Random::Range(-100, 100));
        draws.push_back(Random::Range(-1.5f, 2.5f));
        draws.push_back(Random::Value());
    }
    return draws;
}

TEST(RandomTest, SameSeedReplaysTheSameDraws) {
    for (uint32_t seed : {0u, 1u, 42u, 0xFFFFFFFFu}) {
        Random::SetSeed(seed);
        std::vector<double> first = DrawMixed(200);
        Random::SetSeed(seed);
        EXPECT_EQ(DrawMixed(200), first) << "seed " << seed;
        // Seed() gives back the seed that was set, even after 600 draws, and not the current state
        // of the generator.
        EXPECT_EQ(Random::Seed(), seed);
    }
}

TEST(RandomTest, DifferentSeedsGiveDifferentDraws) {
    // Neighbouring seeds are the common case (seed = level number, run counter...).
    Random::SetSeed(7);
    std::vector<double> seven = DrawMixed(50);
    Random::SetSeed(8);
    EXPECT_NE(DrawMixed(50), seven);
}

TEST(RandomTest, SeedZeroStillProducesVariedValues) {
    Random::SetSeed(0);
    std::set<int> seen;
    // About 95 different values are expected from 100 draws out of 1000. A generator stuck at zero
    // would give one, so the limit of 50 leaves plenty of room on both sides.
    for (int i = 0; i < 100; ++i) seen.insert(Random::Range(0, 1000));
    EXPECT_GT(seen.size(), 50u);
}

TEST(RandomTest, ClockSeedCanBeReplayed) {
    Random::SeedFromClock();
    // The clock's seed can be read back, which is what makes a run with an unplanned seed
    // repeatable.
    uint32_t picked = Random::Seed();
    std::vector<double> run = DrawMixed(50);
    Random::SetSeed(picked);
    EXPECT_EQ(DrawMixed(50), run);
}

// Half open: min can be drawn and max cannot, as the printed brackets show. The stream operator
// lets a failing case print its range.
struct IntRange {
    int min;
    int max;
    friend std::ostream& operator<<(std::ostream& out, IntRange r) {
        return out << '[' << r.min << ", " << r.max << ')';
    }
};

class RandomIntRangeTest : public testing::TestWithParam<IntRange> {};

TEST_P(RandomIntRangeTest, StaysInRangeAndHitsEveryValue) {
    const IntRange range = GetParam();
    Random::SetSeed(1234);
    std::map<int, int> hits;
    // This difference is taken in int, so a range added to the list below must span no more than
    // INT_MAX values, and 200 times the span must fit as well.
    int span = range.max - range.min;
    // With 200 draws per value on average, missing one by chance is practically impossible; a span
    // of 6 gives 1200 draws.
    for (int i = 0; i < 200 * span; ++i) {
        int value = Random::Range(range.min, range.max);
        ASSERT_GE(value, range.min);
        ASSERT_LT(value, range.max);
        // The map gains an entry at the first hit of a value, so its size is the number of
        // different values drawn.
        ++hits[value];
    }
    EXPECT_EQ(static_cast<int>(hits.size()), span);
}

// The range from 7 to 8 holds a single value, and the last two lie against the ends of int, where
// adding an offset to the minimum could overflow.
INSTANTIATE_TEST_SUITE_P(Ranges, RandomIntRangeTest,
                         testing::Values(IntRange{0, 3}, IntRange{0, 2}, IntRange{7, 8}, IntRange{-5, -2},
                                         IntRange{-3, 3}, IntRange{INT_MAX - 4, INT_MAX},
                                         IntRange{INT_MIN, INT_MIN + 4}));

TEST(RandomTest, EmptyIntRangeReturnsItsMinimum) {
    // Equal and reversed bounds both count as empty: 5 to 2 gives 5. From INT_MAX to INT_MIN the
    // difference does not fit in an int, so emptiness cannot be found by a plain subtraction.
    const IntRange cases[] = {
        {5, 5}, {5, 2}, {-1, -1}, {-1, -9}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MIN},
    };
    Random::SetSeed(99);
    for (const IntRange& c : cases) {
        EXPECT_EQ(Random::Range(c.min, c.max), c.min) << c;
    }
}

TEST(RandomTest, FullIntRangeReachesBothSigns) {
    Random::SetSeed(5);
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 1000; ++i) {
        // The span is 2^32 - 1, too large for an int. A span that wrapped to a negative number
        // would look like an empty range and give INT_MIN each time.
        int value = Random::Range(INT_MIN, INT_MAX);
        ASSERT_LT(value, INT_MAX);
        negative |= value < 0;
        positive |= value > 0;
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

// A span of 3 * 2^30 exposes both classic biases: modulo reduction makes the lowest third
// of the range come up half the time, and multiply-shift without rejection makes every
// third value twice as likely. Unbiased, both shares are a third.
TEST(RandomTest, LargeIntRangeIsUnbiased) {
    const int min = INT_MIN;
    // Worked out in 64 bits because 3 * 2^30 is 3221225472, more than an int holds. The sum is
    // 1073741824, which fits again.
    const int max = static_cast<int>(static_cast<int64_t>(INT_MIN) + 3 * (int64_t{1} << 30));
    Random::SetSeed(2024);
    const int draws = 30000;
    int lowThird = 0;
    int multipleOfThree = 0;
    for (int i = 0; i < draws; ++i) {
        int64_t offset = static_cast<int64_t>(Random::Range(min, max)) - min;
        ASSERT_GE(offset, 0);
        ASSERT_LT(offset, 3 * (int64_t{1} << 30));
        lowThird += offset < (int64_t{1} << 30);
        multipleOfThree += offset % 3 == 0;
    }
    // Chance moves a share of 30000 draws by about 0.003, while either bias would give 0.5 instead
    // of 0.333, so 0.03 separates the two clearly.
    EXPECT_NEAR(static_cast<double>(lowThird) / draws, 1.0 / 3, 0.03);
    EXPECT_NEAR(static_cast<double>(multipleOfThree) / draws, 1.0 / 3, 0.03);
}

TEST(RandomTest, SmallIntRangeIsEven) {
    Random::SetSeed(77);
    int counts[6] = {};
    const int draws = 60000;
    for (int i = 0; i < draws; ++i) ++counts[Random::Range(0, 6)];
    // Each value is expected 10000 times and may differ by 1000; the usual scatter is about 90.
    for (int count : counts) EXPECT_NEAR(count, draws / 6, draws / 60);
}

// The bounds may come in either order and both may be drawn, unlike the int range.
struct FloatRange {
    float a;
    float b;
    friend std::ostream& operator<<(std::ostream& out, FloatRange r) { return out << '[' << r.a << ", " << r.b << ']'; }
};

class RandomFloatRangeTest : public testing::TestWithParam<FloatRange> {};

TEST_P(RandomFloatRangeTest, StaysBetweenTheBoundsAndSpreadsOverThem) {
    const FloatRange range = GetParam();
    const float low = std::min(range.a, range.b);
    const float high = std::max(range.a, range.b);
    Random::SetSeed(31337);
    // Each starts at the opposite bound, so the first draw already replaces it or equals it.
    float smallest = high;
    float largest = low;
    for (int i = 0; i < 5000; ++i) {
        float value = Random::Range(range.a, range.b);
        ASSERT_GE(value, low);
        ASSERT_LE(value, high);
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
    }
    const float width = high - low;
    // For 0 to 1 this asks for a draw below 0.01 and one above 0.99, which 5000 even draws miss
    // with a chance of about 1 in 10^22.
    EXPECT_LT(smallest, low + 0.01f * width);
    EXPECT_GT(largest, high - 0.01f * width);
}

// The pair 5 and 2 is reversed. In the last pair the difference is 6e38, beyond the largest float,
// so a result computed from a float difference would be infinite and break the bounds check.
INSTANTIATE_TEST_SUITE_P(Ranges, RandomFloatRangeTest,
                         testing::Values(FloatRange{0.0f, 1.0f}, FloatRange{-2.0f, -1.0f}, FloatRange{-1.0f, 1.0f},
                                         FloatRange{5.0f, 2.0f}, FloatRange{-1e-6f, 1e-6f},
                                         FloatRange{-3.0e38f, 3.0e38f}));

TEST(RandomTest, DegenerateFloatRangeGivesTheBound) {
    Random::SetSeed(3);
    for (float bound : {0.0f, 3.0f, -7.25f}) {
        EXPECT_EQ(Random::Range(bound, bound), bound);
    }
}

TEST(RandomTest, ValueIsUniformInUnitInterval) {
    Random::SetSeed(11);
    const int draws = 20000;
    int belowQuarter = 0;
    double sum = 0;
    for (int i = 0; i < draws; ++i) {
        float value = Random::Value();
        ASSERT_GE(value, 0.0f);
        // The upper end 1 is allowed, so callers that scale a value to an index must handle it.
        ASSERT_LE(value, 1.0f);
        belowQuarter += value < 0.25f;
        sum += value;
    }
    // The mean alone could hide a lopsided spread, so the share below a quarter is checked too;
    // chance moves either by about 0.003 at most.
    EXPECT_NEAR(sum / draws, 0.5, 0.02);
    EXPECT_NEAR(static_cast<double>(belowQuarter) / draws, 0.25, 0.02);
}

}  // namespace
}  // namespace quorin
