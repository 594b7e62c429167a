#include "platform/runtime/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <locale>
#include <string>
#include <system_error>
#include <utility>

namespace quorin {

namespace {

std::string& Separator() {
    static std::string separator = ".";
    return separator;
}

// A number as significant decimal digits: value = 0.digits * 10^scale, so scale counts
// the integer digits (36.5 is "365" with scale 2, 0.004 is "4" with scale -2). Zero has no
// digits. Both General and Format lay out from this, so they agree on every digit.
struct Decimal {
    bool negative = false;
    std::string digits;
    int scale = 0;
};

void TrimTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) {
        d.negative = false;
        d.scale = 0;
    }
}

// Shortest round-trip digits of a finite value; std::to_chars is exact and ignores the C
// locale, which printf would not.
template <class Float>
Decimal ToDecimal(Float value) {
    Decimal d;
    d.negative = std::signbit(value);
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    // "d.ddde+XX" or "de-XX".
    size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') d.digits += c;
    }
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    d.scale = exponent + 1;
    TrimTrailingZeros(d);
    return d;
}

template <class Integer>
Decimal IntegerToDecimal(Integer value, bool negative) {
    Decimal d;
    d.negative = negative;
    char buffer[24];
    d.digits.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    d.scale = static_cast<int>(d.digits.size());
    TrimTrailingZeros(d);
    return d;
}

template <class Float>
std::string SpecialText(Float value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

std::string LayOutGeneral(const Decimal& d, int precision) {
    if (d.digits.empty()) return "0";
    const std::string& sep = Separator();
    auto count = static_cast<int>(d.digits.size());
    std::string text = d.negative ? "-" : "";
    if (d.scale > std::max(count, precision) || d.scale < -3) {
        text += d.digits[0];
        if (count > 1) text += sep + d.digits.substr(1);
        int exponent = d.scale - 1;
        text += exponent < 0 ? "E-" : "E+";
        int magnitude = std::abs(exponent);
        if (magnitude < 10) text += '0';
        text += std::to_string(magnitude);
    } else if (d.scale <= 0) {
        text += "0" + sep + std::string(static_cast<size_t>(-d.scale), '0') + d.digits;
    } else if (d.scale >= count) {
        text += d.digits + std::string(static_cast<size_t>(d.scale - count), '0');
    } else {
        auto split = static_cast<size_t>(d.scale);
        text += d.digits.substr(0, split) + sep + d.digits.substr(split);
    }
    return text;
}

// Keeps `fractionDigits` digits after the point, a dropped 5 or more carrying upwards
// (half away from zero, since the sign is kept apart).
void RoundToFraction(Decimal& d, int fractionDigits) {
    long long keep = static_cast<long long>(d.scale) + fractionDigits;
    if (keep >= static_cast<long long>(d.digits.size())) return;
    if (keep < 0) {
        d.digits.clear();
        TrimTrailingZeros(d);
        return;
    }
    bool roundUp = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (roundUp) {
        size_t i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
        if (i == 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.scale;
        } else {
            ++d.digits[i - 1];
        }
    }
    TrimTrailingZeros(d);
}

bool IsPlaceholder(char c) { return c == '0' || c == '#'; }

std::string LayOutPattern(Decimal d, std::string_view pattern) {
    size_t point = pattern.find('.');
    std::string_view integerPart = pattern.substr(0, point);
    std::string_view fractionPart = point == std::string_view::npos ? std::string_view() : pattern.substr(point + 1);

    int integerSlots = 0;
    int requiredInteger = 0;
    for (char c : integerPart) {
        if (!IsPlaceholder(c)) continue;
        ++integerSlots;
        // Every slot from the first '0' on is shown: "#0#" always gives two digits.
        if (c == '0' || requiredInteger > 0) ++requiredInteger;
    }
    int fractionSlots = 0;
    int requiredFraction = 0;
    for (char c : fractionPart) {
        if (!IsPlaceholder(c)) continue;
        ++fractionSlots;
        // Up to the last '0' every fraction digit is shown: "0.0#0" keeps three.
        if (c == '0') requiredFraction = fractionSlots;
    }

    RoundToFraction(d, fractionSlots);

    auto digitAt = [&d](long long index) {
        return index >= 0 && index < static_cast<long long>(d.digits.size()) ? d.digits[static_cast<size_t>(index)]
                                                                             : '0';
    };
    std::string integerDigits;
    for (long long i = 0; i < d.scale; ++i) integerDigits += digitAt(i);
    if (static_cast<int>(integerDigits.size()) < requiredInteger) {
        integerDigits.insert(0, static_cast<size_t>(requiredInteger) - integerDigits.size(), '0');
    }
    std::string fractionDigits;
    for (int i = 0; i < fractionSlots; ++i) fractionDigits += digitAt(d.scale + i);
    while (static_cast<int>(fractionDigits.size()) > requiredFraction && fractionDigits.back() == '0') {
        fractionDigits.pop_back();
    }

    std::string text = d.negative ? "-" : "";
    // Slot k of the integer part shows digit (size - slots + k); the digits that do not fit
    // in the slots all come out at the first one.
    long long nextDigit = static_cast<long long>(integerDigits.size()) - static_cast<long long>(integerSlots);
    bool firstSlot = true;
    for (char c : integerPart) {
        if (!IsPlaceholder(c)) {
            text += c;
            continue;
        }
        if (firstSlot && nextDigit > 0) {
            text += integerDigits.substr(0, static_cast<size_t>(nextDigit));
        }
        firstSlot = false;
        if (nextDigit >= 0) text += integerDigits[static_cast<size_t>(nextDigit)];
        ++nextDigit;
    }
    if (point == std::string_view::npos) return text;

    // With no integer slots at all, the integer digits still belong before the point.
    if (integerSlots == 0) text += integerDigits;
    if (!fractionDigits.empty()) text += Separator();
    size_t nextFraction = 0;
    for (char c : fractionPart) {
        if (!IsPlaceholder(c)) {
            text += c;
        } else if (nextFraction < fractionDigits.size()) {
            text += fractionDigits[nextFraction++];
        }
    }
    return text;
}

// UTF-8 for one code point; empty for values that are not characters.
std::string EncodeUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c < 0xE000) return {};
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

std::string NumberText::General(double value) {
    if (!std::isfinite(value)) return SpecialText(value);
    return LayOutGeneral(ToDecimal(value), 15);
}

std::string NumberText::General(float value) {
    if (!std::isfinite(value)) return SpecialText(value);
    return LayOutGeneral(ToDecimal(value), 7);
}

std::string NumberText::Format(double value, std::string_view pattern) {
    if (!std::isfinite(value) || pattern.empty()) return General(value);
    return LayOutPattern(ToDecimal(value), pattern);
}

std::string NumberText::Format(float value, std::string_view pattern) {
    if (!std::isfinite(value) || pattern.empty()) return General(value);
    return LayOutPattern(ToDecimal(value), pattern);
}

std::string NumberText::Format(long long value, std::string_view pattern) {
    if (pattern.empty()) return General(value);
    // Through unsigned so that the most negative value has a magnitude too.
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    return LayOutPattern(IntegerToDecimal(magnitude, value < 0), pattern);
}

std::string NumberText::Format(unsigned long long value, std::string_view pattern) {
    if (pattern.empty()) return General(value);
    return LayOutPattern(IntegerToDecimal(value, false), pattern);
}

void NumberText::SetDecimalSeparator(std::string separator) { Separator() = std::move(separator); }

const std::string& NumberText::DecimalSeparator() { return Separator(); }

void NumberText::UseUserLocale() {
    std::string separator = ".";
    try {
        // The wide facet gives the whole character even where the separator is not ASCII
        // (the narrow one would hand back a single byte of it).
        std::locale user("");
        wchar_t point = std::use_facet<std::numpunct<wchar_t>>(user).decimal_point();
        std::string encoded = EncodeUtf8(static_cast<char32_t>(point));
        if (!encoded.empty() && point != L'\0') separator = encoded;
    } catch (...) {
        // Unknown or broken locale settings: keep the plain point.
    }
    Separator() = separator;
}

}  // namespace quorin
