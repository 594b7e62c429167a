/*
 * Reads the text settings into one shared map on first use and answers lookups from it. Text asks
 * Loaded, which on its first call merges the shipped file and then the writable one; later calls
 * go straight to the map. A file that cannot be used is logged and skipped, so lookups go on with
 * whatever was merged.
 */
#include "platform/storage/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/runtime/Log.h"
#include "platform/runtime/World.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/FileContents.h"
#include "platform/storage/JsonText.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

struct SettingsState {
    bool loaded = false;
    bool fileMissing = false;  // the shipped file
    std::map<std::string, std::string, std::less<>> texts;
    std::set<std::string, std::less<>> warnedMissing;
};

SettingsState& State() {
    static SettingsState state;
    return state;
}

// The comma expression is there to run Attach during static initialisation. The lambda assigns
// into the same object, so references handed out by State stay valid, and the cleared loaded flag
// makes the next lookup read the files again.
[[maybe_unused]] const bool forgottenWithTheWorld = (World::Attach(WorldPart::Settings, [] { State() = {}; }), true);

// Somebody other than the owner could have written it.
bool WritableByOthers(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    // Mode 0644 owned by the effective user passes; 0664, 0646 or another owner does not.
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_uid != ::geteuid();
}

// Adds the texts of one settings file, replacing earlier ones of the same names.
void Merge(const fs::path& path, SettingsState& state) {
    std::string text;
    std::string error;
    bool missing = false;
    if (!FileContents::ReadText(path, text, error, &missing, 1u << 20)) {
        if (!missing) Log::Error("Settings could not be read: " + error);
        return;
    }
    nlohmann::json root;
    try {
        root = JsonText::Parse(text);
    } catch (const nlohmann::json::parse_error& failure) {
        // The parser's own message quotes the text near the fault, which may be the key.
        Log::Error("Settings in " + path.string() + " are not valid JSON (at byte " + std::to_string(failure.byte) +
                   ") and were ignored");
        return;
    } catch (const JsonText::TooDeep& failure) {
        Log::Error("Settings in " + path.string() + " are refused: " + failure.what());
        return;
    } catch (const nlohmann::json::exception&) {
        // Has to follow the parse_error handler: parse_error derives from this type, and its byte
        // position would be lost.
        Log::Error("Settings in " + path.string() + " are not valid JSON and were ignored");
        return;
    }
    if (!root.is_object()) {
        Log::Error("Settings in " + path.string() + " are not a JSON object and were ignored");
        return;
    }
    for (const auto& [name, value] : root.items()) {
        // Skipping keeps an earlier text: if the shipped file gives "adClassName" as "A" and the
        // override gives 3, "A" stands.
        if (!value.is_string()) {
            Log::Warning("The setting \"" + name + "\" in " + path.string() + " is not a text and was ignored");
            continue;
        }
        state.texts[name] = value.get<std::string>();
    }
}

SettingsState& Loaded() {
    SettingsState& state = State();
    if (state.loaded) return state;
    // Set before reading, so a failed read is not retried at each lookup but waits for a world
    // reset.
    state.loaded = true;
    const fs::path shipped = DataFolders::ReadOnly() / std::string(Settings::kFileName);
    std::error_code code;
    if (!fs::exists(shipped, code)) {
        state.fileMissing = true;
        Log::Warning("The settings file " + shipped.string() + " is missing: every setting reads as empty");
    }
    Merge(shipped, state);
    const fs::path override = DataFolders::Writable() / std::string(Settings::kFileName);
    std::error_code ignored;
    if (fs::exists(override, ignored) && WritableByOthers(override)) {
        Log::Warning("Settings in " + override.string() +
                     " were ignored: the file is not owned by this user or others may write it");
    } else {
        // Merged second so that its texts win. An absent override also comes here, and Merge logs
        // no error for a missing file.
        Merge(override, state);
    }
    return state;
}

}  // namespace

std::string Settings::Text(std::string_view name) {
    SettingsState& state = Loaded();
    auto found = state.texts.find(name);
    if (found != state.texts.end()) return found->second;
    // A missing file was told of once; each setting it would have held is not told again.
    if (!state.fileMissing && state.warnedMissing.emplace(name).second) {
        // emplace reports true only for a name not yet in the set, hence one warning per name
        // until the reset.
        Log::Warning("The setting \"" + std::string(name) + "\" is not set in " + std::string(kFileName) +
                     "; it reads as empty");
    }
    return {};
}

}  // namespace quorin
