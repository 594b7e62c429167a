#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/Singleton.h"
#include "persistence/PlayerProgress.h"

namespace quorin {

// Keeps the player's progress in "playerProgress.json" of the writable data folder: each save
// merges the record's current level and score into its best values (which never go down) and
// replaces the file atomically, so an interrupted save leaves the previous file whole. The
// file holds the five plain fields on one line; per-level scores and item counts live in the
// caller's record only. Holds no record between calls: every load reads the file again.
// Failures are logged and the game goes on: a load then gives a fresh record.
//
// A file that is there but cannot be read (damaged, or not ours) is not lost to the next save:
// before it is replaced it is kept beside itself as "playerProgress.json.damaged" (the newest
// such file; where it went is logged), and the best values that can still be picked out of
// its text ("highestLevel": 37) are merged into the record written, so a damaged file never
// costs the player's best level. The store's first use removes the temporary files that a
// save killed half way left beside the file.
class GameProgressManager : public Singleton<GameProgressManager> {
public:
    static constexpr std::string_view kFileName = "playerProgress.json";
    static constexpr std::string_view kDamagedSuffix = ".damaged";

    // Saves tried and saves that failed since the manager was made; a headless run whose
    // every save failed ends with a status of its own.
    int savesTried = 0;
    int savesFailed = 0;

    // Merges `progress` in place (nullptr: a fresh record is merged and written instead).
    void SaveProgress(PlayerProgress* progress);
    // The record in the file, or a fresh one when there is none or it cannot be read.
    PlayerProgress LoadProgress();

private:
    void SaveProgressToFile(PlayerProgress& progress);
    std::optional<PlayerProgress> LoadProgressFromFile();
    // Once per manager: clears what killed saves left.
    void FirstUse();
    // Before a save: a file in place that cannot be read gives up its best values to
    // `progress` and is kept as the damaged copy.
    void KeepDamagedFile(const std::filesystem::path& path, PlayerProgress& progress);

    bool used_ = false;
};

}  // namespace quorin
