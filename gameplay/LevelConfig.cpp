#include "gameplay/LevelConfig.h"

#include "platform/storage/JsonRecord.h"

namespace quorin {

std::optional<LevelConfig> ParseLevelConfig(std::string_view text, std::string& error) {
    LevelConfig config;
    if (!JsonRecord::Read(text, config, error)) return std::nullopt;
    return config;
}

}  // namespace quorin
