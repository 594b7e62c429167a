/*
 * Works out where the game reads its shipped data and keeps the player's files, and turns relative
 * names into paths inside those two folders. Both folders sit in one shared state as optionals: an
 * empty one is filled from the program's location or the environment on first request and then
 * kept, so later changes to HOME or XDG_DATA_HOME go unseen. The setters replace a stored folder,
 * and a reset empties both, so the next request works them out again.
 */
#include "platform/storage/DataFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#include "platform/runtime/RelativeName.h"
#include "platform/runtime/World.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// An empty optional means the folder is not settled yet, not an empty path.
struct FolderState {
    std::optional<fs::path> readOnly;
    std::optional<fs::path> writable;
};

FolderState& State() {
    static FolderState state;
    return state;
}

fs::path ProgramFolder() {
    std::error_code error;
    // The link leads to the running executable, so the result does not depend on the directory the
    // game was started from.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return fs::current_path(error);
    return program.parent_path();
}

fs::path DefaultReadOnly() {
    fs::path program = ProgramFolder();
    std::error_code error;
    fs::path beside = program / "data";
    if (fs::is_directory(beside, error)) return beside;
    // Folds the ".." by text alone, without touching the disk: "/usr/bin" gives
    // "/usr/share/quorin-dance".
    return (program / ".." / "share" / "quorin-dance").lexically_normal();
}

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // No HOME (a service account, a bare environment): the password database still knows.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return fs::current_path();
}

fs::path DefaultWritable() {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome == '/') {
        return fs::path(dataHome) / "quorin-dance";
    }
    return HomeFolder() / ".local" / "share" / "quorin-dance";
}

bool JoinSafely(const fs::path& folder, std::string_view name, fs::path& path, std::string& error) {
    if (!IsSafeRelativeName(name)) {
        error = "the file name \"" + std::string(name) + "\" would leave the data folder";
        return false;
    }
    path = folder / fs::path(name);
    return true;
}

// A fresh world reads from the folders the program starts with; the launcher sets its own
// folders after any reset.
[[maybe_unused]] const bool forgottenWithTheWorld =
    (World::Attach(WorldPart::DataFolders, [] { DataFolders::UseDefaults(); }), true);

}  // namespace

// The reference points into the shared state, so a caller that needs this folder past a later
// setter or reset must copy it.
const fs::path& DataFolders::ReadOnly() {
    FolderState& state = State();
    if (!state.readOnly) state.readOnly = DefaultReadOnly();
    return *state.readOnly;
}

const fs::path& DataFolders::Writable() {
    FolderState& state = State();
    if (!state.writable) state.writable = DefaultWritable();
    return *state.writable;
}

void DataFolders::SetReadOnly(fs::path folder) { State().readOnly = std::move(folder); }

void DataFolders::SetWritable(fs::path folder) { State().writable = std::move(folder); }

void DataFolders::UseDefaults() { State() = {}; }

bool DataFolders::ReadOnlyFile(std::string_view name, fs::path& path, std::string& error) {
    return JoinSafely(ReadOnly(), name, path, error);
}

bool DataFolders::WritableFile(std::string_view name, fs::path& path, std::string& error) {
    // The name is checked first, so a refused one creates no folder; if the creation fails, `path`
    // has already been set.
    return JoinSafely(Writable(), name, path, error) && CreateWritable(error);
}

bool DataFolders::CreateWritable(std::string& error) {
    const fs::path& folder = Writable();
    std::error_code failure;
    if (fs::is_directory(folder, failure)) return true;
    fs::create_directories(folder, failure);
    if (failure || !fs::is_directory(folder, failure)) {
        error = "cannot create the save folder " + folder.string() + ": " +
                (failure ? failure.message() : std::string("a file of that name is in the way"));
        return false;
    }
    return true;
}

}  // namespace quorin
