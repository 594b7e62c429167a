#pragma once

#include <string>
#include <string_view>

namespace quorin {

// The game's text settings, such as the class that shows ads and the key of encrypted
// archives. They come from "settings.json" in the read-only data folder, one JSON object of
// texts ({"adClassName": "...", "archiveKey": "..."}); the same file in the writable folder
// overrides it setting by setting, so a player or a tester can change one without touching
// the install. An override file that other users may write is ignored with a warning, since
// it could redirect the game. Nothing is built into the code: a setting that no file gives
// reads as empty, with one warning naming it. Values never reach the log (the archive key is
// a secret), nor do parser messages that could quote them. Read on first use, forgotten at a
// world reset. Frame thread only.
class Settings {
public:
    static constexpr std::string_view kFileName = "settings.json";
    // Fully qualified name of the host class that shows ads.
    static constexpr std::string_view kAdClassName = "adClassName";
    // Text whose UTF-8 bytes are the AES key of encrypted archives.
    static constexpr std::string_view kArchiveKey = "archiveKey";

    static std::string Text(std::string_view name);
    static std::string AdClassName() { return Text(kAdClassName); }
    static std::string ArchiveKey() { return Text(kArchiveKey); }
};

}  // namespace quorin
