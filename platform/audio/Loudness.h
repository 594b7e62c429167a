#pragma once

#include <cstddef>

namespace quorin {

// Loudness as broadcasters measure it (ITU-R BS.1770 with the EBU R128 gates): K-weighted
// mean power in LUFS, over 400 ms blocks every 100 ms for the momentary loudness and the
// integrated one (blocks under -70 LUFS, then those 10 LU under the mean, left out), over 3 s
// for the short-term; the true peak from the signal oversampled four times. Our sounds, our
// tests and our capture of play measure with the same rule.
struct Loudness {
    // LUFS; -200 for silence. A sound shorter than a window is measured with silence after it.
    double integrated = -200;
    double momentaryMax = -200;  // the loudest 400 ms
    double shortTermMax = -200;  // the loudest 3 s
    double truePeak = 0;         // linear, 1 = full scale
    double TruePeakDb() const;

    // Interleaved frames of 1 or 2 channels at any common rate.
    static Loudness Measure(const float* samples, size_t frames, int channels, int sampleRate);
};

}  // namespace quorin
