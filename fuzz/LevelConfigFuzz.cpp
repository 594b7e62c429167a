// The level table as JSON text (the text asset "LevelConfig" of the UI archive), read as the
// level manager reads it at every level load.
#include <cstdlib>
#include <optional>

#include "fuzz/FuzzInput.h"
#include "gameplay/LevelConfig.h"
#include "platform/storage/JsonRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<quorin::LevelConfig> table = quorin::ParseLevelConfig(quorin::fuzz::TextOf(data, size));
    if (table) {
        // A table that was read is written and read back the same.
        const std::optional<quorin::LevelConfig> back = quorin::ParseLevelConfig(quorin::JsonRecord::Write(*table));
        if (!back || !(*back == *table)) std::abort();
    }
    return 0;
}
