/*
 * Routes player data to two places: the whole progress record goes through BinaryRecord to one
 * file, while single values go to PreferenceStore under keys built from the player's name. The
 * record methods run FirstUse before they touch the file; the preference methods don't need it.
 */
#include "persistence/PlayerDataManager.h"

#include <filesystem>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/BinaryRecord.h"
#include "platform/storage/DataFolders.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(PlayerDataManager);

namespace {

// "Mia" gives "Mia_Score", the same key a typed save under the name "Mia_Score" would use, so the
// two overwrite each other.
std::string ScoreKey(std::string_view playerName) { return std::string(playerName) + "_Score"; }
std::string NameKey(std::string_view playerName) { return std::string(playerName) + "_Name"; }

}  // namespace

void PlayerDataManager::FirstUse() {
    if (used_) return;
    used_ = true;
    RemoveAtomicWriteLeftovers(DataFolders::Writable() / kProgressFileName);
}

void PlayerDataManager::SavePlayerProgress(const PlayerProgress& progress) {
    FirstUse();
    std::filesystem::path path;
    std::string error;
    // The order matters: WritableFile fills in the path that WriteFile then uses, and error holds
    // the reason from whichever step failed.
    if (!DataFolders::WritableFile(kProgressFileName, path, error) || !BinaryRecord::WriteFile(path, progress, error)) {
        throw PlayerDataError(error);
    }
    Log::Info("Player progress saved.");
}

PlayerProgress PlayerDataManager::LoadPlayerProgress() {
    FirstUse();
    const std::filesystem::path path = DataFolders::Writable() / kProgressFileName;
    PlayerProgress progress;
    std::string error;
    bool missing = false;
    if (BinaryRecord::ReadFile(path, progress, error, &missing)) return progress;
    // ReadFile fails for an absent file too, so missing must be tested before throwing, or a first
    // run would end in an exception.
    if (!missing) throw PlayerDataError(error);
    Log::Warning("No player progress found.");
    return PlayerProgress{};
}

void PlayerDataManager::SavePlayerData(std::string_view playerName, int score) {
    PreferenceStore::SetInt(ScoreKey(playerName), score);
    WriteOut();
}

void PlayerDataManager::SavePlayerData(std::string_view playerName) {
    // The name is both key and value: "Mia" is stored under "Mia_Name".
    PreferenceStore::SetString(NameKey(playerName), std::string(playerName));
    WriteOut();
}

int PlayerDataManager::LoadPlayerScore(std::string_view playerName) {
    return PreferenceStore::GetInt(ScoreKey(playerName));
}

std::string PlayerDataManager::LoadPlayerName(std::string_view playerName) {
    return PreferenceStore::GetString(NameKey(playerName));
}

void PlayerDataManager::ClearPlayerScore(std::string_view playerName) {
    PreferenceStore::DeleteKey(ScoreKey(playerName));
}

void PlayerDataManager::ClearPlayerName(std::string_view playerName) {
    PreferenceStore::DeleteKey(NameKey(playerName));
}

// After this call the typed save returns without WriteOut, and the typed load returns T{}.
void PlayerDataManager::LogUnsupported(std::string_view typeName) {
    Log::Error("Data type " + std::string(typeName) + " is not supported by the preference store.");
}

// The store logs its own error when the file cannot be written; the value stays in memory.
void PlayerDataManager::WriteOut() { PreferenceStore::Save(); }

}  // namespace quorin
