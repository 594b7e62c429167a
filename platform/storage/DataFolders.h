#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorin {

// The game's two data folders. The read-only folder holds what ships with the game (the UI
// archive, the settings); the writable folder holds the player's data (progress, preferences).
//
// Defaults, used until the launcher sets a folder:
//   read-only: "<program folder>/data" when it exists (the build tree puts the generated
//              content there), else "<program folder>/../share/quorin-dance" (an install)
//   writable:  "$XDG_DATA_HOME/quorin-dance" when XDG_DATA_HOME is an absolute path, else
//              "~/.local/share/quorin-dance"; it is created on first write, not at start.
// Frame thread only, like the stores that use them.
class DataFolders {
public:
    static const std::filesystem::path& ReadOnly();
    static const std::filesystem::path& Writable();
    static void SetReadOnly(std::filesystem::path folder);
    static void SetWritable(std::filesystem::path folder);
    // Back to the defaults above; a world reset does this.
    static void UseDefaults();

    // The path of a file in the read-only folder. The name is relative and stays inside the
    // folder: an empty name, an absolute one or one with a ".." part is refused (false, and
    // the reason in `error`).
    static bool ReadOnlyFile(std::string_view name, std::filesystem::path& path, std::string& error);
    // The same for the writable folder, which is created (with its parents) when missing, so
    // the caller can write the file at once. Textually the path is the folder, "/" and the name.
    static bool WritableFile(std::string_view name, std::filesystem::path& path, std::string& error);
    // Creates the writable folder when missing; false with the reason when that fails.
    static bool CreateWritable(std::string& error);
};

}  // namespace quorin
