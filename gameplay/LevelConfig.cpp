/*
 * Reads the level table's JSON into a LevelConfig; a failed read discards the record and its error
 * text.
 */
#include "gameplay/LevelConfig.h"

#include <string>

#include "platform/storage/JsonRecord.h"

namespace quorin {

std::optional<LevelConfig> ParseLevelConfig(std::string_view text) {
    LevelConfig config;
    std::string error;
    if (!JsonRecord::Read(text, config, error)) return std::nullopt;
    return config;
}

}  // namespace quorin
