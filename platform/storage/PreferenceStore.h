#pragma once

#include <string>
#include <string_view>

namespace quorin {

// The player's small named values (a score, a name, a switch), kept in one file of the
// writable data folder, "preferences.json". A key holds one value at a time, an int, a
// float or a text; setting it again replaces the value and its type, and reading it as
// another type gives the default. Changes live in memory until Save writes them out (as a
// whole, atomically). The file is read on first use; a damaged file is logged as an error
// and the store starts empty (the next Save replaces it). A world reset forgets the store
// in memory, unsaved changes included, so it is read again on next use. Frame thread only.
class PreferenceStore {
public:
    static constexpr std::string_view kFileName = "preferences.json";

    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string value);

    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes the store out; false (and an error on the log) when the file cannot be written,
    // in which case the old file stays as it was.
    static bool Save();
};

}  // namespace quorin
