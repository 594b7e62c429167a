// The four key colours stay apart for players with the common colour vision deficiencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/storage/FileContents.h"

namespace quorin {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Rgb = std::array<double, 3>;

// Colour vision deficiency simulation of Machado, Oliveira and Fernandes, "A Physiologically-
// based Model for Simulation of Color Vision Deficiency", IEEE TVCG 15(6), 2009: their matrices
// for severity 1.0 (dichromacy), applied to linear RGB.
struct Vision {
    const char* name;
    Matrix matrix;
};
constexpr Vision kVisions[] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

// Keys further apart than this (CIE76) are told apart at a glance, not only side by side.
constexpr double kMinimumDistance = 20;

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

Rgb ParseHex(const std::string& hex) {
    EXPECT_EQ(hex.size(), 7u) << hex;
    Rgb rgb{};
    for (int i = 0; i < 3; ++i) rgb[i] = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    return rgb;
}

// sRGB colour as seen with `vision`, in CIE Lab (D65).
Rgb SeenAsLab(const std::string& hex, const Matrix& vision) {
    Rgb linear;
    Rgb rgb = ParseHex(hex);
    for (int i = 0; i < 3; ++i) linear[i] = ToLinear(rgb[i]);
    Rgb seen;
    for (int r = 0; r < 3; ++r) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += vision[r][k] * linear[k];
        seen[r] = std::clamp(sum, 0.0, 1.0);
    }
    const double x = (0.4124564 * seen[0] + 0.3575761 * seen[1] + 0.1804375 * seen[2]) / 0.95047;
    const double y = 0.2126729 * seen[0] + 0.7151522 * seen[1] + 0.0721750 * seen[2];
    const double z = (0.0193339 * seen[0] + 0.1191920 * seen[1] + 0.9503041 * seen[2]) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Distance(const Rgb& a, const Rgb& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct ClosestPair {
    double distance = 1e9;
    std::string between;
};

ClosestPair Closest(const std::map<std::string, std::string>& colours, const Matrix& vision) {
    ClosestPair closest;
    for (auto a = colours.begin(); a != colours.end(); ++a) {
        for (auto b = std::next(a); b != colours.end(); ++b) {
            double d = Distance(SeenAsLab(a->second, vision), SeenAsLab(b->second, vision));
            if (d < closest.distance) closest = {d, a->first + " and " + b->first};
        }
    }
    return closest;
}

// The key colours from the palette every recipe draws with.
std::map<std::string, std::string> KeyColours() {
    std::string text;
    std::string error;
    EXPECT_TRUE(FileContents::ReadText(QUORIN_CONTENT_DIR "/art/palette.json", text, error)) << error;
    nlohmann::json palette = nlohmann::json::parse(text, nullptr, false);
    std::map<std::string, std::string> keys;
    for (const char* name : {"key_up", "key_down", "key_left", "key_right"}) {
        EXPECT_TRUE(palette.contains(name)) << name;
        if (palette.contains(name)) keys[name] = palette[name].get<std::string>();
    }
    return keys;
}

TEST(KeyPalette, EveryPairStaysApartUnderEachVision) {
    std::map<std::string, std::string> keys = KeyColours();
    ASSERT_EQ(keys.size(), 4u);
    for (const Vision& vision : kVisions) {
        ClosestPair closest = Closest(keys, vision.matrix);
        EXPECT_GE(closest.distance, kMinimumDistance) << vision.name << ": " << closest.between;
    }
}

// The check itself: a red and a green of the same lightness are far apart for most players
// and nearly one colour for a deuteranope; a pure blue keeps its Lab value with normal vision.
TEST(KeyPalette, SimulationMergesRedAndGreenForDeuteranopes) {
    std::map<std::string, std::string> redGreen = {{"red", "#D04A3A"}, {"green", "#6E8A1E"}};
    EXPECT_GE(Closest(redGreen, kVisions[0].matrix).distance, kMinimumDistance);
    EXPECT_LT(Closest(redGreen, kVisions[2].matrix).distance, kMinimumDistance);
    Rgb blue = SeenAsLab("#0000FF", kVisions[0].matrix);
    EXPECT_NEAR(blue[0], 32.30, 0.05);
    EXPECT_NEAR(blue[1], 79.19, 0.05);
    EXPECT_NEAR(blue[2], -107.86, 0.05);
}

}  // namespace
}  // namespace quorin
