#include "platform/audio/Resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/audio/MixFormat.h"

namespace quorin {
namespace {

constexpr int kZeroCrossings = 12;   // filter half-width, in input samples at the cut-off
constexpr int kTableSteps = 512;     // kernel samples per zero crossing
constexpr double kCutoff = 0.92;     // of the lower Nyquist limit: room for the transition band
constexpr double kKaiserBeta = 7.5;  // about 75 dB of stopband
constexpr int kTableSize = kZeroCrossings * kTableSteps + 2;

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

std::vector<float> CopyToStereo(std::span<const float> source, int channels) {
    if (channels == 2) return {source.begin(), source.end()};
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

std::vector<float> Resampler::ToMixFormat(std::span<const float> source, int channels, int sampleRate) {
    if (channels != 1 && channels != 2) return {};
    if (sampleRate == MixFormat::kSampleRate) return CopyToStereo(source, channels);

    const auto& kernel = Kernel();
    const int64_t sourceFrames = static_cast<int64_t>(source.size()) / channels;
    const int64_t from = sampleRate, to = MixFormat::kSampleRate;
    // Going down in rate the kernel widens so that it cuts at the new, lower Nyquist limit.
    const double stretch = std::min(1.0, static_cast<double>(to) / static_cast<double>(from));
    const int reach = static_cast<int>(std::ceil(kZeroCrossings / stretch));
    const size_t outFrames = OutputFrames(static_cast<size_t>(sourceFrames), sampleRate);

    std::vector<float> out(outFrames * 2);
    std::vector<float> weights(static_cast<size_t>(2 * reach));
    for (size_t n = 0; n < outFrames; ++n) {
        // Exact source position n * from / to, kept in integers so that long clips do not drift.
        const int64_t scaled = static_cast<int64_t>(n) * from;
        const int64_t whole = scaled / to;
        const double fraction = static_cast<double>(scaled % to) / static_cast<double>(to);
        const int64_t first = whole - reach + 1;

        float weightSum = 0;
        for (int k = 0; k < 2 * reach; ++k) {
            double distance = std::abs(fraction - static_cast<double>(k - reach + 1)) * stretch;
            double step = distance * kTableSteps;
            int index = static_cast<int>(step);
            float weight = 0;
            if (index < kZeroCrossings * kTableSteps) {
                float part = static_cast<float>(step - index);
                weight = kernel[index] + part * (kernel[index + 1] - kernel[index]);
            }
            weights[k] = weight;
            weightSum += weight;
        }
        // Only the taps over real samples add; past either end is silence, which fades the
        // edges while the sum of all weights keeps a steady level exactly steady.
        const int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>(first + 2 * reach, sourceFrames);
        float left = 0, right = 0;
        for (int64_t k = lo; k < hi; ++k) {
            float weight = weights[static_cast<size_t>(k - first)];
            if (channels == 2) {
                left += weight * source[2 * k];
                right += weight * source[2 * k + 1];
            } else {
                left += weight * source[k];
            }
        }
        if (channels == 1) right = left;
        float scale = weightSum != 0 ? 1.0f / weightSum : 0;
        out[2 * n] = left * scale;
        out[2 * n + 1] = right * scale;
    }
    return out;
}

}  // namespace quorin
