// make-levels <recipe.json> <out.json>: writes the level table from its recipe.
//
// Each level is sized for good play: in `playSeconds` of level L a player who hits every key
// they can reach scores the target. Keys arrive in waves of 1 to L + 5 keys (L + 6 over 2 on
// average) every max(6 - 0.2 L, 0.5) seconds, and a player presses at most `pressesPerSecond`;
// so the target grows with the wave density, and a level's target cannot be reached in its
// time at the density of the levels before it (until the waves outrun a player's hands, from
// where the longer play time alone raises it).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileContents.h"

namespace {

// Whole numbers are written without a fraction ("114", not "114.0"), as a person writes the table.
nlohmann::ordered_json Number(double value) {
    if (value == std::trunc(value) && std::abs(value) < 1e15) return static_cast<long long>(value);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-levels <recipe.json> <out.json>\n");
        return 2;
    }
    std::string error;
    std::string text;
    if (!quorin::FileContents::ReadText(argv[1], text, error)) {
        std::fprintf(stderr, "make-levels: %s\n", error.c_str());
        return 1;
    }
    nlohmann::json recipe = nlohmann::json::parse(text, nullptr, false);
    if (!recipe.is_object()) {
        std::fprintf(stderr, "make-levels: %s: not a JSON object\n", argv[1]);
        return 1;
    }
    const int count = recipe.value("count", 40);
    const double points = recipe.value("pointsPerKey", 6.0);
    const double presses = recipe.value("pressesPerSecond", 4.0);
    const double firstSeconds = recipe.value("firstPlaySeconds", 30.0);
    const double moreSeconds = recipe.value("playSecondsPerLevel", 1.0);
    const double maxSeconds = recipe.value("maxPlaySeconds", 70.0);

    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    for (int level = 1; level <= count; ++level) {
        const double wave = std::max(6.0 - 0.2 * level, 0.5);
        const double keysPerSecond = std::min((level + 6) / 2.0 / wave, presses);
        const double playSeconds = std::min(firstSeconds + moreSeconds * (level - 1), maxSeconds);
        const double keys = std::ceil(keysPerSecond * playSeconds);
        levels.push_back(
            {{"level", level}, {"targetScore", Number(keys * points)}, {"timerDuration", Number(playSeconds)}});
    }
    // One level a line, so the table reads as a table.
    std::string table = "{\"levels\": [\n";
    for (size_t i = 0; i < levels.size(); ++i)
        table += "  " + levels[i].dump() + (i + 1 < levels.size() ? ",\n" : "\n");
    table += "]}\n";
    if (!quorin::WriteFileAtomically(argv[2], table, error)) {
        std::fprintf(stderr, "make-levels: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
