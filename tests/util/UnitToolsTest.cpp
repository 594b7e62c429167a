#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/runtime/NumberText.h"
#include "support/WorldTest.h"
#include "util/UnitTools.h"

namespace quorin {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A fresh world per test puts the decimal separator back to the plain point.
using UnitToolsTest = testing::WorldTest;

const std::vector<std::string> kMetres = {"m", "km"};

TEST_F(UnitToolsTest, FormatUnitScalesIntoTheLargestUnitItFillsWithAtMostTwoDecimals) {
    struct Case {
        float value;
        std::vector<std::string> units;
        float factor;
        const char* expected;
    };
    const Case cases[] = {
        {1500, kMetres, 1000, "1.5 km"},
        {999, kMetres, 1000, "999 m"},
        {1000, kMetres, 1000, "1 km"},
        {5000000, kMetres, 1000, "5000 km"},  // the last unit takes the rest
        {2.345f, kMetres, 1000, "2.35 m"},
        {3, kMetres, 1000, "3 m"},
        {1.999f, kMetres, 1000, "2 m"},
        {999.999f, kMetres, 1000, "1000 m"},  // the unit is chosen before rounding
        {0.004f, kMetres, 1000, "0 m"},
        {0, kMetres, 1000, "0 m"},
        {-1500, kMetres, 1000, "-1500 m"},
        {5000000, {"m", "km", "Mm"}, 1000, "5 Mm"},
        {2500000, {"m", "km", "Mm"}, 1000, "2.5 Mm"},
        {1500, {"m"}, 1000, "1500 m"},
        {1500, {}, 1000, "1500"},
        {64, {"B", "KB", "MB"}, 1, "64 MB"},  // a factor of 1 never falls below itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnitTools::FormatUnit(c.value, c.units, c.factor), c.expected) << c.value << " by " << c.factor;
    }
}

TEST_F(UnitToolsTest, FormattedNumbersUseTheLocalesDecimalSeparator) {
    NumberText::SetDecimalSeparator(",");
    EXPECT_EQ(UnitTools::FormatUnit(1500, kMetres, 1000), "1,5 km");
    EXPECT_EQ(UnitTools::FormatUnitWithCustomRates(2.5f, {"m", "km", "mile"}, {1000}), "2,5 m") << "general form";
    EXPECT_EQ(UnitTools::GetFormattedScore(25), "2,5 cm");
    EXPECT_EQ(UnitTools::GetFormattedTimer(59.2f), "00:01:00");
}

TEST_F(UnitToolsTest, FormatUnitWithCustomRatesStepsThroughTheRatesOneAfterAnother) {
    struct Case {
        float value;
        std::vector<std::string> units;
        std::vector<double> rates;
        const char* expected;
    };
    const std::vector<std::string> ladder = {"m", "km", "mile"};
    const std::vector<double> rates = {1000, 1.60934};
    const Case cases[] = {
        {999, ladder, rates, "999 m"},
        {1000, ladder, rates, "1 km"},  // a rate equal to the value is taken
        {1500, ladder, rates, "1.5 km"},
        {5000, ladder, rates, "3.11 mile"},  // 5 km, then 5 / 1.60934
        {2.345f, ladder, rates, "2.35 m"},
        // Compared in double: the float nearest 1.60934 lies below the rate, so no step.
        {1.60934f, {"km", "mile"}, {1.60934}, "1.61 km"},
        {2.345f, {"m"}, {}, "2.35 m"},
        // A ladder that does not fit the rates: the value unscaled, general form, first unit.
        {1500, ladder, {1000, 1.60934, 3}, "1500 m"},
        {2.345f, ladder, {1000}, "2.345 m"},
        {1500, {}, {}, "1500"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnitTools::FormatUnitWithCustomRates(c.value, c.units, c.rates), c.expected) << c.value;
    }
}

TEST_F(UnitToolsTest, GetFormattedScoreClimbsTheLadderFromMillimetres) {
    struct Case {
        float value;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0 mm"},
        {5, "5 mm"},
        {9.999f, "10 mm"},
        {-50, "-50 mm"},
        {10, "1 cm"},
        {25, "2.5 cm"},
        {1000, "1 m"},
        {1e6f, "1 km"},
        {1e7f, "6.21 mile"},
        // Just short of the AU step; 149129472 as a float's shortest digits.
        {2.4e14f, "149129470 mile"},
        {2.5e14f, "1.04 AU"},
        {1e15f, "4.15 AU"},
        {1e28f, "4.39 light-year"},
    };
    for (const Case& c : cases) EXPECT_EQ(UnitTools::GetFormattedScore(c.value), c.expected) << c.value;
}

TEST_F(UnitToolsTest, GetFormattedTimerRoundsUpToWholeSecondsAsHoursMinutesSeconds) {
    struct Case {
        float seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "00:00:00"},
        {0.001f, "00:00:01"},
        {59, "00:00:59"},
        {59.2f, "00:01:00"},
        {3661.5f, "01:01:02"},
        {86399.5f, "24:00:00"},
        {360000, "100:00:00"},
        {1e10f, "2777777:46:40"},
        // Rounding up takes -0.5 to zero; below that each part keeps its own sign.
        {-0.5f, "00:00:00"},
        {-59.2f, "00:00:-59"},
        {-3661.5f, "-01:-01:-01"},
        {kNaN, "00:00:00"},
        {kInfinity, "2562047788015215:30:07"},
        {-kInfinity, "-2562047788015215:-30:-08"},
    };
    for (const Case& c : cases) EXPECT_EQ(UnitTools::GetFormattedTimer(c.seconds), c.expected) << c.seconds;
}

}  // namespace
}  // namespace quorin
