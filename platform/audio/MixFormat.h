#pragma once

namespace quorin {

// The one sample format the mixer plays: interleaved 32-bit float stereo at 48 kHz. Every clip
// is converted to it when decoded, so mixing is a plain sum with no conversion in the loop.
struct MixFormat {
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    // Longest clip accepted: ten minutes. Guards against files that decode to gigabytes.
    static constexpr double kMaxSeconds = 600;
};

}  // namespace quorin
