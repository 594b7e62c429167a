#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace quorin {

// Numbers as the game's labels show them (scores, timers), with the decimal separator of
// the player's locale. Digits are always ASCII; only the separator is localised. The
// settings are global and meant for the frame thread.
class NumberText {
public:
    // The shortest text that reads back as the same value: 36 -> "36", 36.5 -> "36.5",
    // 0.1f -> "0.1". Very large or very small magnitudes use exponent form with at least two
    // exponent digits ("1E+21", "1E-05"): a double switches once it has more integer digits
    // than max(15, its significant digits), a float likewise with 7; magnitudes below
    // 0.0001 always do. NaN is "NaN", infinities are "Infinity" / "-Infinity", and negative
    // zero shows as "0".
    static std::string General(double value);
    // Shortest form of the float itself (0.1f -> "0.1", not its double expansion).
    static std::string General(float value);
    template <std::integral T>
    static std::string General(T value) {
        char buffer[24];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    }

    // Custom pattern: '0' is a digit always shown, '#' a digit shown only if significant,
    // the first '.' the decimal separator (shown only when fraction digits follow); any
    // other character, a second '.' included, is copied as it is. Integer digits beyond
    // the pattern's come out at its first integer placeholder, so "00" shows 123 as "123".
    // The value is rounded half away from zero on its shortest decimal form (the digits
    // General shows), so 1.005 with "0.00" is "1.01". A negative value that rounds to
    // zero loses its minus sign. NaN and infinities read as in General; an empty pattern
    // gives General.
    // Examples: "0.##": 36.456 -> "36.46", 0.004 -> "0"; "00": 5 -> "05";
    // "#.#": 0.5 -> ".5", 0 -> ""; "0": 2.5 -> "3", -2.5 -> "-3".
    static std::string Format(double value, std::string_view pattern);
    // Rounds the float's own shortest digits, so 0.145f with "0.00" is "0.15".
    static std::string Format(float value, std::string_view pattern);
    // Integers are formatted exactly, even beyond what a double holds.
    static std::string Format(long long value, std::string_view pattern);
    static std::string Format(unsigned long long value, std::string_view pattern);
    template <std::integral T>
    static std::string Format(T value, std::string_view pattern) {
        if constexpr (std::signed_integral<T>) {
            return Format(static_cast<long long>(value), pattern);
        } else {
            return Format(static_cast<unsigned long long>(value), pattern);
        }
    }

    // Replaces the decimal separator (may be several bytes of UTF-8). Default ".".
    static void SetDecimalSeparator(std::string separator);
    static const std::string& DecimalSeparator();
    // Takes the decimal separator of the user's locale (LC_ALL, LC_NUMERIC, LANG). If that
    // locale is unknown or unusable the separator becomes "."; never throws. The launcher
    // calls this once at start.
    static void UseUserLocale();
};

}  // namespace quorin
