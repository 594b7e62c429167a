/*
 * Checks how numbers become text: in the shortest form that reads back as the same value, by a
 * digit pattern, and with the decimal separator of the user's locale. Tables pair a value with the
 * text expected of it, so a new rule is a new row. The separator is state shared between calls:
 * SetDecimalSeparator or UseUserLocale sets it, and General and Format read it. The locale tests
 * also change environment variables of the process, which their fixture saves and puts back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale>
#include <optional>
#include <string>

#include "platform/runtime/NumberText.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Every test starts and ends with the plain point, whatever a test switched to: the world's
// reset puts it back.
using NumberTextTest = testing::WorldTest;

TEST_F(NumberTextTest, GeneralDoubleIsShortestRoundTrip) {
    struct Case {
        double value;
        const char* expected;
    };
    // Size alone does not choose the exponent form: 1234567890123456 is written out while 1e15,
    // with its single digit, becomes 1E+15. On the small side 0.0001 is still plain and 0.00001 is
    // not. The exponent has a sign and at least two digits, and negative zero loses its minus.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {36.0, "36"},
        {36.5, "36.5"},
        {-3.0, "-3"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1234.5678, "1234.5678"},
        {-0.25, "-0.25"},
        {100.0, "100"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1234567890123456"},
        {1e15, "1E+15"},
        {1e21, "1E+21"},
        {-2.5e100, "-2.5E+100"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1E-05"},
        {-1.5e-7, "-1.5E-07"},
        {1.7976931348623157e308, "1.7976931348623157E+308"},
        {5e-324, "5E-324"},
        {kNaN, "NaN"},
        {kInfinity, "Infinity"},
        {-kInfinity, "-Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText::General(c.value), c.expected) << "expected " << c.expected;
    }
}

TEST_F(NumberTextTest, GeneralFloatUsesTheFloatsOwnDigits) {
    struct Case {
        float value;
        const char* expected;
    };
    // Widened to double first, 0.1f would read 0.10000000149011612. The switch to the exponent
    // form comes sooner too: 1e7f already uses it, while 16777216, with eight digits to show,
    // stays plain.
    const Case cases[] = {
        {0.1f, "0.1"},
        {36.5f, "36.5"},
        {-2.75f, "-2.75"},
        {1.0f / 3.0f, "0.33333334"},
        {0.145f, "0.145"},
        {1234567.0f, "1234567"},
        {16777216.0f, "16777216"},
        {1e7f, "1E+07"},
        {3.4028235e38f, "3.4028235E+38"},
        {1e-5f, "1E-05"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText::General(c.value), c.expected) << "expected " << c.expected;
    }
}

TEST_F(NumberTextTest, GeneralIntegersAreExact) {
    EXPECT_EQ(NumberText::General(0), "0");
    EXPECT_EQ(NumberText::General(-3), "-3");
    EXPECT_EQ(NumberText::General(INT_MAX), "2147483647");
    // The smallest value has no positive counterpart in its own type, so code that negates first
    // and then writes digits would overflow here.
    EXPECT_EQ(NumberText::General(INT_MIN), "-2147483648");
    EXPECT_EQ(NumberText::General(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(NumberText::General(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
}

TEST_F(NumberTextTest, FormatFollowsThePattern) {
    struct Case {
        double value;
        const char* pattern;
        const char* expected;
    };
    // A '0' also forces any '#' between it and the point, hence 0.250 for "0.0#0" and 07 for
    // "#0#". Other characters stay between the digits: 125 in "0:00" puts 25 to the right of the
    // colon and the remaining 1 to the left, with no arithmetic on minutes. In "0.0.0" only the
    // first point separates; the second is kept as text between the two fraction digits.
    const Case cases[] = {
        // '#' fraction digits drop when not significant.
        {36.0, "0.##", "36"},
        {36.5, "0.##", "36.5"},
        {36.456, "0.##", "36.46"},
        {-36.456, "0.##", "-36.46"},
        {0.004, "0.##", "0"},
        {0.005, "0.##", "0.01"},
        {0.996, "0.##", "1"},
        // '0' digits are always there, extra integer digits are never cut.
        {5.0, "00", "05"},
        {123.0, "00", "123"},
        {2.0, "0.00", "2.00"},
        {0.0, "0.00", "0.00"},
        {0.25, "0.0#0", "0.250"},
        {7.0, "#0#", "07"},
        // '#' alone can leave nothing at all.
        {0.5, "#.#", ".5"},
        {0.0, "#.#", ""},
        {0.0, "##", ""},
        {7.6, "#", "8"},
        {0.5, ".00", ".50"},
        {3.25, ".0", "3.3"},
        // Half away from zero, on the digits the number reads as.
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {0.5, "0", "1"},
        {1.5, "0", "2"},
        {-0.5, "0", "-1"},
        {1.005, "0.00", "1.01"},
        {9.995, "0.00", "10.00"},
        {99.5, "0", "100"},
        {2.4999, "0", "2"},
        // Nothing negative is left once it rounds to zero.
        {-0.001, "0.##", "0"},
        {-0.04, "0.0", "0.0"},
        {-0.05, "0.0", "-0.1"},
        {-0.0, "0", "0"},
        {-0.4, "#", ""},
        // Magnitudes far from one.
        {1e20, "0", "100000000000000000000"},
        {1.5e-10, "0.##", "0"},
        {1e-300, "0.0", "0.0"},
        // Other characters are kept where they stand.
        {42.0, "Score: 000", "Score: 042"},
        {12.4, "0s", "12s"},
        {125.0, "0:00", "1:25"},
        {5.0, "0:00", "0:05"},
        {3.14159, "0.0.0", "3.1.4"},
        {1.5, "x#.#%", "x1.5%"},
        // Values that have no digits, and a pattern that has no rule.
        {kNaN, "0.00", "NaN"},
        {kInfinity, "00", "Infinity"},
        {-kInfinity, "00", "-Infinity"},
        {36.5, "", "36.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText::Format(c.value, c.pattern), c.expected) << c.value << " with \"" << c.pattern << '"';
    }
}

TEST_F(NumberTextTest, FormatFloatRoundsTheFloatsOwnDigits) {
    // As a double, 0.145f is 0.14499999582..., which would round down.
    EXPECT_EQ(NumberText::Format(0.145f, "0.00"), "0.15");
    EXPECT_EQ(NumberText::Format(2.5f, "0"), "3");
    EXPECT_EQ(NumberText::Format(-0.001f, "0.##"), "0");
}

TEST_F(NumberTextTest, FormatIntegersAreExact) {
    EXPECT_EQ(NumberText::Format(5, "00"), "05");
    // The minus stands in front of the padded digits and takes none of the three places.
    EXPECT_EQ(NumberText::Format(-7, "000"), "-007");
    EXPECT_EQ(NumberText::Format(0, "#"), "");
    EXPECT_EQ(NumberText::Format(1200, "0.##"), "1200");
    // 2^53 + 1 has no double; the integer path must not go through one.
    EXPECT_EQ(NumberText::Format(int64_t{9007199254740993}, "0"), "9007199254740993");
    EXPECT_EQ(NumberText::Format(std::numeric_limits<int64_t>::min(), "0"), "-9223372036854775808");
    // As a double this would become 18446744073709551616; the fraction zero is added to the exact
    // digits.
    EXPECT_EQ(NumberText::Format(std::numeric_limits<uint64_t>::max(), "0.0"), "18446744073709551615.0");
}

TEST_F(NumberTextTest, SeparatorReplacesThePointEverywhere) {
    struct Case {
        const char* separator;
        double value;
        const char* pattern;  // nullptr: General
        const char* expected;
    };
    // The pattern keeps its '.' whatever the separator is; only the output changes. The two-byte
    // literals are split because a \x escape takes every hex digit after it and would swallow the
    // 5 or the 3.
    const Case cases[] = {
        {",", 36.5, nullptr, "36,5"},
        {",", -1.5e-7, nullptr, "-1,5E-07"},
        {",", 0.001, nullptr, "0,001"},
        {",", 36.0, nullptr, "36"},
        {",", 36.456, "0.##", "36,46"},
        {",", 0.5, "#.#", ",5"},
        {",", 2.0, "0.00", "2,00"},
        {",", 36.0, "0.##", "36"},
        // A separator of several bytes (Arabic decimal separator in UTF-8).
        {"\xD9\xAB", 36.5, nullptr,
         "36\xD9\xAB"
         "5"},
        {"\xD9\xAB", 1.25, "0.0",
         "1\xD9\xAB"
         "3"},
    };
    for (const Case& c : cases) {
        NumberText::SetDecimalSeparator(c.separator);
        std::string text = c.pattern ? NumberText::Format(c.value, c.pattern) : NumberText::General(c.value);
        EXPECT_EQ(text, c.expected) << c.value << " with separator " << c.separator;
    }
    NumberText::SetDecimalSeparator(",");
    EXPECT_EQ(NumberText::General(0.1f), "0,1");
    EXPECT_EQ(NumberText::General(1000), "1000");
}

// Switches the locale variables for one test and puts them back afterwards.
class NumberTextLocaleTest : public NumberTextTest {
protected:
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_NUMERIC", "LANG"};

    void SetUp() override {
        NumberTextTest::SetUp();
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            const char* value = std::getenv(kVariables[i]);
            // Copied into a string, as later setenv calls may invalidate what getenv returned. An
            // empty optional means the variable was not set, which differs from being set to an
            // empty text and is put back by unsetting it.
            saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(kVariables[i]);
        }
    }

    void TearDown() override {
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i]) {
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kVariables[i]);
            }
        }
        NumberTextTest::TearDown();
    }

    // A locale with a comma separator, if this machine has one.
    static std::optional<std::string> CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            try {
                // The constructor throws when the locale is not installed, so the first name that
                // gets past it is usable.
                std::locale probe(name);
                return name;
            } catch (const std::exception&) {
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> saved_[std::size(kVariables)];
};

TEST_F(NumberTextLocaleTest, UnusableLocaleFallsBackToPoint) {
    const char* names[] = {"C", "POSIX", "no_such_locale.UTF-8", "xx_YY"};
    for (const char* name : names) {
        // Starting from a comma shows that the point comes from the call below and is not just
        // left over.
        NumberText::SetDecimalSeparator(",");
        setenv("LC_ALL", name, 1);
        EXPECT_NO_THROW(NumberText::UseUserLocale()) << name;
        EXPECT_EQ(NumberText::DecimalSeparator(), ".") << name;
    }
}

TEST_F(NumberTextLocaleTest, BrokenNumericCategoryFallsBackToPoint) {
    NumberText::SetDecimalSeparator(",");
    setenv("LANG", "C", 1);
    // The fixture has unset LC_ALL, so this broken name is consulted ahead of the valid LANG.
    setenv("LC_NUMERIC", "no_such_locale.UTF-8", 1);
    EXPECT_NO_THROW(NumberText::UseUserLocale());
    EXPECT_EQ(NumberText::DecimalSeparator(), ".");
}

TEST_F(NumberTextLocaleTest, UserLocaleGivesItsSeparator) {
    std::optional<std::string> comma = CommaLocale();
    if (!comma) GTEST_SKIP() << "no German or French locale installed";

    struct Case {
        // In these three fields a null leaves the variable unset.
        const char* lcAll;
        const char* lcNumeric;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {comma->c_str(), nullptr, nullptr, ","},
        {nullptr, nullptr, comma->c_str(), ","},
        // The numeric category decides, not the general language.
        {nullptr, comma->c_str(), "C", ","},
        {nullptr, "C", comma->c_str(), "."},
        // LC_ALL overrides everything.
        {"C", comma->c_str(), comma->c_str(), "."},
    };
    for (const Case& c : cases) {
        // Rows must not inherit from each other: LC_ALL from the first would outrank whatever the
        // second sets.
        for (size_t i = 0; i < std::size(kVariables); ++i) unsetenv(kVariables[i]);
        if (c.lcAll) setenv("LC_ALL", c.lcAll, 1);
        if (c.lcNumeric) setenv("LC_NUMERIC", c.lcNumeric, 1);
        if (c.lang) setenv("LANG", c.lang, 1);
        NumberText::UseUserLocale();
        EXPECT_EQ(NumberText::DecimalSeparator(), c.expected)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "") << " LC_NUMERIC=" << (c.lcNumeric ? c.lcNumeric : "")
            << " LANG=" << (c.lang ? c.lang : "");
        // Shows that the formatter uses the new separator, not merely that the getter reports it.
        EXPECT_EQ(NumberText::General(36.5), std::string("36") + c.expected + "5");
    }
}

}  // namespace
}  // namespace quorin
