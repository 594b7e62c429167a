#pragma once

#include <cstdint>

namespace quorin {

// The game's single source of randomness (spawn choices, ad chance draws). One engine for
// the whole program, used from the frame thread only. The generator and the mapping to
// ranges are our own code, so a seed replays the same way on every machine and compiler.
class Random {
public:
    // Restarts the sequence: the same seed always gives the same draws afterwards.
    static void SetSeed(uint32_t seed);
    // Seeds from the current time; the launcher calls this unless a seed was given on the
    // command line. Seed() then tells which seed was picked, so the run can be replayed.
    static void SeedFromClock();
    // Back to the seed every program starts with (a world reset does this).
    static void UseStartSeed();
    // The seed last given to SetSeed or picked by SeedFromClock.
    static uint32_t Seed();

    // Uniform int in [minInclusive, maxExclusive), without modulo bias. When
    // maxExclusive <= minInclusive the range is empty and minInclusive is returned
    // (no draw is consumed).
    static int Range(int minInclusive, int maxExclusive);
    // Uniform float in [minInclusive, maxInclusive]; both ends can come up. When the bounds
    // are swapped the value still lies between them, in [maxInclusive, minInclusive].
    static float Range(float minInclusive, float maxInclusive);
    // Uniform float in [0, 1], both ends included.
    static float Value();
};

}  // namespace quorin
