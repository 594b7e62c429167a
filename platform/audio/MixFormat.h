#pragma once

#include <cstddef>

namespace quorin {

// The one sample format the mixer plays: interleaved 32-bit float stereo at 48 kHz. Every clip
// is converted to it when decoded, so mixing is a plain sum with no conversion in the loop.
struct MixFormat {
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    // Longest clip accepted: six minutes, twice the game's longest music. Guards against small
    // files that decode to gigabytes: a clip takes at most 138 MB in the mix format.
    static constexpr double kMaxSeconds = 360;
    // The most samples a file may decode to before conversion, the same 138 MB: a file at a
    // higher rate than the mix holds less time.
    static constexpr size_t kMaxSourceSamples = static_cast<size_t>(kMaxSeconds) * kSampleRate * kChannels;
};

}  // namespace quorin
