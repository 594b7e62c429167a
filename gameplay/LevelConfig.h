#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace quorin {

// One row of the level table: the number it makes current, the score that wins it and its
// timer's length. Rows are used by position; `level` is taken as it stands. A key missing
// from a row leaves 0.
struct LevelData {
    int level = 0;
    float targetScore = 0;
    float timerDuration = 0;

    bool operator==(const LevelData&) const = default;

    template <class Fields>
    void DescribeFields(Fields& f) {
        f("level", level);
        f("targetScore", targetScore);
        f("timerDuration", timerDuration);
    }
};

// The level table, the text asset "LevelConfig" of the UI archive: {"levels": [...]}.
// `levels` is absent when the text has no such key.
struct LevelConfig {
    std::optional<std::vector<LevelData>> levels;

    bool operator==(const LevelConfig&) const = default;

    template <class Fields>
    void DescribeFields(Fields& f) {
        f("levels", levels);
    }
};

// The level table in `text`, or nothing when the text is not one JSON object of that shape
// (not JSON at all, or a key of the wrong type: "levels" not an array, a row not an object, a
// number that is not one or does not fit). Rows are not checked beyond their types: an empty
// or absent list is a table, which the level manager refuses as empty. The level manager and
// the fuzz target read the table through this alone.
std::optional<LevelConfig> ParseLevelConfig(std::string_view text);

}  // namespace quorin
