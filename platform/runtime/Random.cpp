#include "platform/runtime/Random.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace quorin {

namespace {

// xoshiro128**: small, fast and well distributed, with a fully specified output, unlike
// the standard distributions whose results differ between library vendors.
struct Engine {
    uint32_t state[4];
    uint32_t seed;
};

constexpr uint32_t kDefaultSeed = 0x5155u;

constexpr uint64_t SplitMix64(uint64_t& x) {
    x += 0x9E3779B97F4A7C15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Spreads a 32-bit seed over the whole state, so that neighbouring seeds give unrelated
// sequences and no seed (not even 0) leaves the state all zero.
constexpr Engine MakeEngine(uint32_t seed) {
    uint64_t x = seed;
    uint64_t a = SplitMix64(x);
    uint64_t b = SplitMix64(x);
    Engine engine{{static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32), static_cast<uint32_t>(b),
                   static_cast<uint32_t>(b >> 32)},
                  seed};
    if ((engine.state[0] | engine.state[1] | engine.state[2] | engine.state[3]) == 0) {
        engine.state[0] = 1;
    }
    return engine;
}

// Built at compile time, so draws made during static initialisation elsewhere are safe.
constinit Engine gEngine = MakeEngine(kDefaultSeed);

constexpr uint32_t RotateLeft(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

uint32_t Next() {
    uint32_t* s = gEngine.state;
    uint32_t result = RotateLeft(s[1] * 5u, 7) * 9u;
    uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = RotateLeft(s[3], 11);
    return result;
}

// Uniform in [0, span) for span >= 1, by multiply-and-shift with rejection of the few
// low products that would otherwise make some results more likely (Lemire's method).
uint32_t Below(uint32_t span) {
    uint64_t product = static_cast<uint64_t>(Next()) * span;
    uint32_t low = static_cast<uint32_t>(product);
    if (low < span) {
        uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            product = static_cast<uint64_t>(Next()) * span;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<uint32_t>(product >> 32);
}

}  // namespace

void Random::SetSeed(uint32_t seed) { gEngine = MakeEngine(seed); }

void Random::SeedFromClock() {
    // Wall clock and steady clock together, so two launches in the same tick on different
    // machines (or after a clock reset) still differ.
    uint64_t mix = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                   (static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) << 17);
    SetSeed(static_cast<uint32_t>(SplitMix64(mix) >> 32));
}

uint32_t Random::Seed() { return gEngine.seed; }

void Random::UseStartSeed() { SetSeed(kDefaultSeed); }

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The span of any int range fits in 32 unsigned bits; work in 64 so nothing overflows.
    auto span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(static_cast<int64_t>(minInclusive) + Below(span));
}

float Random::Range(float minInclusive, float maxInclusive) {
    // Double arithmetic keeps wide ranges (up to +-FLT_MAX) from overflowing.
    double a = minInclusive;
    double b = maxInclusive;
    auto value = static_cast<float>(a + (b - a) * static_cast<double>(Value()));
    // Rounding to float may step just outside the bounds; keep the promise.
    return std::clamp(value, std::min(minInclusive, maxInclusive), std::max(minInclusive, maxInclusive));
}

float Random::Value() {
    // 24 bits fill a float mantissa exactly; dividing by 2^24 - 1 lets 1 come up too.
    constexpr float kMaxDraw = 16777215.0f;
    return static_cast<float>(Next() >> 8) / kMaxDraw;
}

}  // namespace quorin
