/*
 * Turns numbers into text with units, and seconds into a clock text. Both ladder methods scale the
 * value while counting steps, and the count then picks the unit in WithUnit. GetFormattedScore
 * only supplies a fixed ladder to FormatUnitWithCustomRates; the timer works on its own with
 * integers.
 */
#include "util/UnitTools.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/runtime/NumberText.h"

namespace quorin {

namespace {

// "{0:0.##} {1}": at most two decimals, no trailing zeros, at least one integer digit.
std::string WithUnit(float value, const std::vector<std::string>& units, size_t index) {
    std::string text = NumberText::Format(value, "0.##");
    // An empty ladder arrives with index 0, which this test catches.
    if (index < units.size()) text += " " + units[index];
    return text;
}

}  // namespace

std::string UnitTools::FormatUnit(float value, const std::vector<std::string>& units, float conversionFactor) {
    size_t index = 0;
    if (value >= conversionFactor) {
        // Adding 1 to the index, not subtracting from the size, keeps an empty list from wrapping
        // around. With factor 1000, 1000000 becomes 1000, which is not below the factor, then 1 in
        // the third unit.
        while (index + 1 < units.size()) {
            value /= conversionFactor;
            ++index;
            if (value < conversionFactor) break;
        }
    }
    return WithUnit(value, units, index);
}

std::string UnitTools::FormatUnitWithCustomRates(float value, const std::vector<std::string>& units,
                                                 const std::vector<double>& conversionRates) {
    if (units.size() != conversionRates.size() + 1) {
        std::string text = NumberText::General(value);
        if (!units.empty()) text += " " + units[0];
        return text;
    }
    size_t i = 0;
    // The bounds test must come first, as i can reach the number of rates. In GetFormattedScore,
    // 25000 becomes 2500, then 25, and stops at rate 1000: "25 m".
    while (i < conversionRates.size() && conversionRates[i] <= static_cast<double>(value)) {
        value /= static_cast<float>(conversionRates[i]);
        ++i;
    }
    return WithUnit(value, units, i);
}

std::string UnitTools::GetFormattedScore(float scoreInCm) {
    const std::vector<std::string> units = {"mm", "cm", "m", "km", "mile", "AU", "light-year"};
    const std::vector<double> rates = {10, 100, 1000, 1.60934, 149597870.7, 9461000000000};
    return FormatUnitWithCustomRates(scoreInCm, units, rates);
}

std::string UnitTools::GetFormattedTimer(float currentTime) {
    // Whole seconds in 64 bits: every float time that fits is exact, and the conversion
    // cannot overflow.
    const double rounded = std::ceil(static_cast<double>(currentTime));
    constexpr double kBound = 9.2e18;  // just inside the range of int64_t
    // NaN fails all three tests below and leaves this 0. The bounds come before the cast because
    // converting an out-of-range double to an integer is undefined.
    int64_t s = 0;
    if (rounded >= kBound) {
        s = std::numeric_limits<int64_t>::max();
    } else if (rounded <= -kBound) {
        s = std::numeric_limits<int64_t>::min();
    } else if (!std::isnan(rounded)) {
        s = static_cast<int64_t>(rounded);
    }
    // For 3661.5, s is 3662, which splits into 1, 1 and 2: "01:01:02".
    const int64_t hours = s / 3600;
    const int64_t minutes = (s % 3600) / 60;
    const int64_t seconds = s % 60;
    return NumberText::Format(hours, "00") + ":" + NumberText::Format(minutes, "00") + ":" +
           NumberText::Format(seconds, "00");
}

}  // namespace quorin
