// Prints the floating-point conversions the game relies on for a fixed set of values: the
// shortest scientific and plain texts of to_chars and what from_chars reads back. Built once
// natively (the standard library's own conversions) and once for the browser (with web/compat),
// its two outputs must be the same line for line (scripts/test-web compares them).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

template <class Float>
void Print(Float value) {
    char scientific[64];
    char plain[64];
    const auto s = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const auto p = std::to_chars(plain, plain + sizeof plain, value);
    Float back{};
    const auto read = std::from_chars(plain, p.ptr, back);
    const bool same = read.ec == std::errc{} && read.ptr == p.ptr && std::memcmp(&back, &value, sizeof value) == 0;
    std::printf("%.*s %.*s %s\n", static_cast<int>(s.ptr - scientific), scientific, static_cast<int>(p.ptr - plain),
                plain, same ? "back" : "LOST");
}

uint64_t state = 88172645463325252ull;
uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

}  // namespace

int main() {
    const double edges[] = {0.0, -0.0, 1.0, 0.1, 36.5, 1e21, 1e-5, 1e-4, 123456789.0, 1e22, 5e-324,
                            1.7976931348623157e308, 2.2250738585072014e-308, 100.0, 0.3, 574.93, 1e15, 1e16};
    for (double value : edges) {
        Print(value);
        Print(static_cast<float>(value));
    }
    for (int i = 0; i < 20000; ++i) {
        Print(i / 100.0);
        Print(static_cast<float>(i) * 0.1f);
        Print(i * 1.0 / 60.0);
    }
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = Next();
        double wide;
        std::memcpy(&wide, &bits, sizeof wide);
        if (std::isfinite(wide)) Print(wide);
        uint32_t narrowBits = static_cast<uint32_t>(bits >> 32);
        float narrow;
        std::memcpy(&narrow, &narrowBits, sizeof narrow);
        if (std::isfinite(narrow)) Print(narrow);
    }
    return 0;
}
