#pragma once

#include <string>
#include <vector>

namespace quorin {

// Texts for values that come in units: a value scaled into the largest unit of a ladder that
// it fills, and a time in seconds as hours, minutes and seconds. Numbers come out through
// NumberText, with the decimal separator of the player's locale. No state; frame thread only
// (the separator setting is global).
class UnitTools {
public:
    // Divides by conversionFactor while the value is at least that factor and a larger unit
    // is left, then shows it with at most two decimals and its unit, "1.5 km". The ladder's
    // last unit takes whatever is left over (5000000 m with factor 1000 is "5000 km"). An
    // empty ladder gives the number alone.
    static std::string FormatUnit(float value, const std::vector<std::string>& units, float conversionFactor);

    // As FormatUnit with a factor per step: conversionRates[i] leads from units[i] to
    // units[i + 1], and the steps apply one after the other to the value already divided,
    // as long as the next rate is not above it. A ladder that does not have exactly one unit
    // more than rates is not used: the value comes out unscaled in the general number form
    // with the first unit ("1500 m"), or alone when there is no unit at all.
    static std::string FormatUnitWithCustomRates(float value, const std::vector<std::string>& units,
                                                 const std::vector<double>& conversionRates);

    // A distance on the ladder mm, cm, m, km, mile, AU, light-year. The value is read in the
    // ladder's first unit, millimetres, whatever the parameter's name says. The rates are
    // 10, 100, 1000 and 1.60934 between neighbouring units, then 149597870.7 and
    // 9461000000000, the lengths of one AU and one light-year in kilometres, applied as they
    // stand to the value in miles and in AU: above the mile step the text is not a true
    // distance. Nothing in the game shows it yet.
    static std::string GetFormattedScore(float scoreInCm);

    // The time rounded up to whole seconds, as "hh:mm:ss": each part at least two digits,
    // hours as many as they need ("100:00:00"). A negative time shows each non-zero part with
    // its minus sign ("-01:-01:-01" for -3661.5), since the parts are taken by truncating
    // division. NaN shows as 0; times beyond what 64-bit seconds hold stop at that bound.
    static std::string GetFormattedTimer(float currentTime);
};

}  // namespace quorin
