/*
 * Measures the loudness of interleaved float samples in LUFS, and their true peak. Measure filters
 * the channels one by one, adds their squared output into one shared array and turns that into
 * running sums, from which WindowPowers gets a window's mean power with one subtraction. The
 * integrated value averages the 0.4 s windows that pass two gates; the true peak is taken from the
 * unfiltered samples.
 */
#include "platform/audio/Loudness.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quorin {

namespace {

// One biquad section, direct form I.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The last two inputs and outputs, zero at first as if silence came before. They carry over
    // between calls, so a section must serve one channel only, in sample order.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighting of BS.1770 at any rate: a high shelf of about +4 dB above 1.5 kHz (the
// head), then a high pass at 38 Hz.
void KWeighting(int rate, Biquad& shelf, Biquad& highPass) {
    {
        const double gainDb = 3.999843853973347;
        const double f0 = 1681.974450955533;
        const double q = 0.7071752369554196;
        // Pre-warping for the bilinear transform, which keeps the corner at f0 whatever the rate.
        // The shelf's gain comes out as 1 at 0 Hz and vh, about 1.58, at half the rate.
        const double k = std::tan(std::numbers::pi * f0 / rate);
        const double vh = std::pow(10.0, gainDb / 20);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2 * (k * k - 1) / a0;
        shelf.a2 = (1 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444;
        const double q = 0.5003270373238773;
        const double k = std::tan(std::numbers::pi * f0 / rate);
        const double a0 = 1 + k / q + k * k;
        highPass.b0 = 1;
        highPass.b1 = -2;
        highPass.b2 = 1;
        highPass.a1 = 2 * (k * k - 1) / a0;
        highPass.a2 = (1 - k / q + k * k) / a0;
    }
}

// Silence gets -200 in place of the minus infinity of log10(0). Power 1 gives -0.691.
double Lufs(double power) { return power > 0 ? -0.691 + 10 * std::log10(power) : -200; }

// The mean power of windows of `window` samples every `step`, of the summed channel powers.
// A sound shorter than a window is taken with silence after it, as a meter hears it.
std::vector<double> WindowPowers(const std::vector<double>& prefix, size_t window, size_t step) {
    std::vector<double> powers;
    const size_t samples = prefix.size() - 1;
    if (samples < window) {
        // Dividing by the full window is what adds the silence: 0.1 s of steady sound in a 0.4 s
        // window reads about 6 dB lower than a full one.
        powers.push_back(prefix[samples] / static_cast<double>(window));
        return powers;
    }
    // One second at 48 kHz gives 7 windows of 19,200 samples, starting at 0 to 28,800 in steps of
    // 4,800. Samples after the last full window are left out.
    for (size_t start = 0; start + window <= samples; start += step)
        powers.push_back((prefix[start + window] - prefix[start]) / static_cast<double>(window));
    return powers;
}

// The true peak: the signal oversampled four times through a windowed sinc.
double TruePeakOf(const float* samples, size_t frames, int channels) {
    constexpr int kFactor = 4;
    constexpr int kTaps = 12;  // each side
    double weights[kFactor][2 * kTaps];
    for (int phase = 0; phase < kFactor; ++phase) {
        const double offset = static_cast<double>(phase) / kFactor;
        for (int tap = 0; tap < 2 * kTaps; ++tap) {
            const double x = tap - kTaps + 1 - offset;  // distance from the tap to the point
            const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            // Fades the sinc to 0 at a distance of 12 samples, so that cutting it off there leaves
            // no jump.
            const double hann = 0.5 + 0.5 * std::cos(std::numbers::pi * x / kTaps);
            weights[phase][tap] = sinc * hann;
        }
    }
    double peak = 0;
    for (int c = 0; c < channels; ++c) {
        for (size_t i = 0; i < frames; ++i) {
            peak = std::max(peak, std::fabs(static_cast<double>(samples[i * channels + c])));
            for (int phase = 1; phase < kFactor; ++phase) {
                double value = 0;
                for (int tap = 0; tap < 2 * kTaps; ++tap) {
                    // Signed, because the first taps reach before the sound: frame 0 with tap 0 is
                    // at -11. Taps outside count as silence.
                    const long at = static_cast<long>(i) + tap - kTaps + 1;
                    if (at < 0 || at >= static_cast<long>(frames)) continue;
                    value += weights[phase][tap] * samples[static_cast<size_t>(at) * channels + c];
                }
                peak = std::max(peak, std::fabs(value));
            }
        }
    }
    return peak;
}

}  // namespace

double Loudness::TruePeakDb() const { return truePeak > 0 ? 20 * std::log10(truePeak) : -200; }

Loudness Loudness::Measure(const float* samples, size_t frames, int channels, int sampleRate) {
    Loudness result;
    if (!samples || frames == 0 || channels < 1 || sampleRate <= 0) return result;
    // Running sums of the K-weighted power, all channels added (left and right weigh 1).
    std::vector<double> prefix(frames + 1, 0.0);
    for (int c = 0; c < channels; ++c) {
        Biquad shelf;
        Biquad highPass;
        KWeighting(sampleRate, shelf, highPass);
        for (size_t i = 0; i < frames; ++i) {
            const double weighted = highPass.Step(shelf.Step(samples[i * channels + c]));
            // Stored one place up so that prefix[0] stays 0 and prefix[n] ends as the sum over the
            // first n frames.
            prefix[i + 1] += weighted * weighted;
        }
    }
    for (size_t i = 1; i <= frames; ++i) prefix[i] += prefix[i - 1];

    const size_t step = static_cast<size_t>(sampleRate / 10);
    const std::vector<double> blocks = WindowPowers(prefix, static_cast<size_t>(sampleRate * 4 / 10), step);
    for (double power : blocks) result.momentaryMax = std::max(result.momentaryMax, Lufs(power));
    const std::vector<double> shortTerm = WindowPowers(prefix, static_cast<size_t>(sampleRate * 3), step);
    for (double power : shortTerm) result.shortTermMax = std::max(result.shortTermMax, Lufs(power));

    double sum = 0;
    size_t count = 0;
    for (double power : blocks) {
        if (Lufs(power) > -70) sum += power, ++count;
    }
    if (count > 0) {
        // With half the blocks at -20 LUFS and half at -40, the mean is about -23 and the gate
        // -33, so the quiet half drops out and the result is -20.
        const double relativeGate = Lufs(sum / static_cast<double>(count)) - 10;
        double gatedSum = 0;
        size_t gated = 0;
        for (double power : blocks) {
            const double lufs = Lufs(power);
            // The -70 test is repeated because the relative gate can lie lower: a mean of -65 puts
            // it at -75.
            if (lufs > -70 && lufs > relativeGate) gatedSum += power, ++gated;
        }
        if (gated > 0) result.integrated = Lufs(gatedSum / static_cast<double>(gated));
    }
    result.truePeak = TruePeakOf(samples, frames, channels);
    return result;
}

}  // namespace quorin
