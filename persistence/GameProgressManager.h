#pragma once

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
class GameProgressManager : public Singleton<GameProgressManager> {
public:
    static constexpr std::string_view kFileName = "playerProgress.json";

    // Merges `progress` in place (nullptr: a fresh record is merged and written instead).
    void SaveProgress(PlayerProgress* progress);
    // The record in the file, or a fresh one when there is none or it cannot be read.
    PlayerProgress LoadProgress();

private:
    void SaveProgressToFile(const PlayerProgress& progress);
    std::optional<PlayerProgress> LoadProgressFromFile();
};

}  // namespace quorin
