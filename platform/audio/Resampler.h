#pragma once

#include <cstddef>
#include <vector>

namespace quorin {

// Converts decoded samples of any rate, mono or stereo, into the mixer's format (MixFormat):
// mono is copied to both sides, and other rates go through a windowed-sinc filter (Kaiser
// window, 12 zero crossings a side, cut off just below the lower of the two Nyquist limits),
// so that neither imaging nor aliasing is heard.
class Resampler {
public:
    // `source` is interleaved with `channels` (1 or 2) samples per frame at `sampleRate`.
    static std::vector<float> ToMixFormat(std::vector<float> source, int channels, int sampleRate);
    // Frames that ToMixFormat makes from `sourceFrames` frames at `sampleRate`.
    static size_t OutputFrames(size_t sourceFrames, int sampleRate);
};

}  // namespace quorin
