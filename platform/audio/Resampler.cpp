#include "platform/audio/Resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>

#include "platform/audio/MixFormat.h"

namespace quorin {
namespace {

constexpr int kZeroCrossings = 12;   // filter half-width, in input samples at the cut-off
constexpr int kTableSteps = 512;     // kernel samples per zero crossing
constexpr double kCutoff = 0.92;     // of the lower Nyquist limit: room for the transition band
constexpr double kKaiserBeta = 7.5;  // about 75 dB of stopband
constexpr int kTableSize = kZeroCrossings * kTableSteps + 2;
constexpr size_t kMaxTabledWeights = size_t{1} << 20;  // 4 MB of weights at most

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-12) break;
    }
    return sum;
}

// One side of the symmetric kernel, sampled kTableSteps times per zero crossing.
const std::array<float, kTableSize>& Kernel() {
    static const std::array<float, kTableSize> table = [] {
        std::array<float, kTableSize> made{};
        double norm = BesselI0(kKaiserBeta);
        for (int i = 0; i < kTableSize; ++i) {
            double x = static_cast<double>(i) / kTableSteps;
            if (x >= kZeroCrossings) continue;
            double y = kCutoff * x;
            double sinc = y == 0 ? 1 : std::sin(std::numbers::pi * y) / (std::numbers::pi * y);
            double r = x / kZeroCrossings;
            double window = BesselI0(kKaiserBeta * std::sqrt(1 - r * r)) / norm;
            made[i] = static_cast<float>(sinc * window);
        }
        return made;
    }();
    return table;
}

std::vector<float> ToStereo(std::vector<float> source, int channels) {
    if (channels == 2) return source;
    std::vector<float> stereo(source.size() * 2);
    for (size_t i = 0; i < source.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = source[i];
    return stereo;
}

}  // namespace

size_t Resampler::OutputFrames(size_t sourceFrames, int sampleRate) {
    if (sampleRate <= 0) return 0;
    uint64_t rate = static_cast<uint64_t>(sampleRate);
    return static_cast<size_t>((sourceFrames * static_cast<uint64_t>(MixFormat::kSampleRate) + rate - 1) / rate);
}

std::vector<float> Resampler::ToMixFormat(std::vector<float> source, int channels, int sampleRate) {
    if (channels != 1 && channels != 2) return {};
    if (sampleRate == MixFormat::kSampleRate) return ToStereo(std::move(source), channels);

    const auto& kernel = Kernel();
    const int64_t sourceFrames = static_cast<int64_t>(source.size()) / channels;
    const int64_t from = sampleRate, to = MixFormat::kSampleRate;
    // Going down in rate the kernel widens so that it cuts at the new, lower Nyquist limit.
    const double stretch = std::min(1.0, static_cast<double>(to) / static_cast<double>(from));
    const int reach = static_cast<int>(std::ceil(kZeroCrossings / stretch));
    const size_t taps = static_cast<size_t>(2 * reach);
    // Output frame n sits at source position n * from / to. Its fraction is a multiple of
    // gcd / to, so there are only to / gcd distinct sets of weights (160 from 44.1 kHz).
    const int64_t step = std::gcd(from, to);
    const int64_t phases = to / step;

    // Weights for the taps around a source position `fraction` past a whole frame, scaled to
    // add up to 1 so that a steady level stays exactly steady.
    auto weigh = [&](double fraction, float* weights) {
        float sum = 0;
        for (size_t k = 0; k < taps; ++k) {
            double distance = std::abs(fraction - static_cast<double>(static_cast<int>(k) - reach + 1)) * stretch;
            double at = distance * kTableSteps;
            int index = static_cast<int>(at);
            float weight = 0;
            if (index < kZeroCrossings * kTableSteps) {
                float part = static_cast<float>(at - index);
                weight = kernel[index] + part * (kernel[index + 1] - kernel[index]);
            }
            weights[k] = weight;
            sum += weight;
        }
        for (size_t k = 0; k < taps; ++k) weights[k] /= sum;
    };
    // Every phase's weights are worked out once. An odd rate has up to 48000 phases, too many
    // to table at full width: its phases are rounded to the nearest of as many evenly spaced
    // ones as fit (more than 5000, so off by under a ten-thousandth of a sample, far below
    // hearing), which keeps its cost per frame that of any other rate. The extra last row is
    // a fraction of 1, where the nearest phase may round to.
    const int64_t rows = std::min<int64_t>(phases, static_cast<int64_t>(kMaxTabledWeights / taps) - 1);
    std::vector<float> weights(static_cast<size_t>(rows + 1) * taps);
    for (int64_t row = 0; row <= rows; ++row)
        weigh(static_cast<double>(row) / static_cast<double>(rows), &weights[static_cast<size_t>(row) * taps]);

    const size_t outFrames = OutputFrames(static_cast<size_t>(sourceFrames), sampleRate);
    std::vector<float> out(outFrames * 2);
    for (size_t n = 0; n < outFrames; ++n) {
        // Kept in integers so that long clips do not drift.
        const int64_t scaled = static_cast<int64_t>(n) * from;
        const int64_t whole = scaled / to;
        const int64_t phase = (scaled % to) / step;
        const int64_t row = rows == phases ? phase : (phase * rows + phases / 2) / phases;
        const float* w = weights.data() + static_cast<size_t>(row) * taps;
        // Only the taps over real samples add: past either end is silence, which fades the edges.
        const int64_t first = whole - reach + 1;
        const int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>(first + 2 * reach, sourceFrames);
        float left = 0, right = 0;
        if (channels == 2) {
            // Two sets of sums let the multiplications overlap.
            const float* at = source.data() + 2 * lo;
            const float* weight = w + (lo - first);
            const int64_t count = hi - lo;
            float left2 = 0, right2 = 0;
            int64_t k = 0;
            for (; k + 1 < count; k += 2, at += 4) {
                left += weight[k] * at[0];
                right += weight[k] * at[1];
                left2 += weight[k + 1] * at[2];
                right2 += weight[k + 1] * at[3];
            }
            if (k < count) {
                left += weight[k] * at[0];
                right += weight[k] * at[1];
            }
            left += left2;
            right += right2;
        } else {
            for (int64_t k = lo; k < hi; ++k) left += w[k - first] * source[static_cast<size_t>(k)];
            right = left;
        }
        out[2 * n] = left;
        out[2 * n + 1] = right;
    }
    return out;
}

}  // namespace quorin
