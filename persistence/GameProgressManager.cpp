#include "persistence/GameProgressManager.h"

#include <filesystem>
#include <string>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/FileContents.h"
#include "platform/storage/JsonRecord.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(GameProgressManager);

namespace {

// The file is one short line; anything much larger is not ours and is not read.
constexpr std::size_t kMaxProgressFileBytes = 64u << 10;

}  // namespace

void GameProgressManager::SaveProgress(PlayerProgress* progress) {
    PlayerProgress fresh;
    PlayerProgress& record = progress ? *progress : fresh;
    if (record.highestLevel < record.currentLevel) record.highestLevel = record.currentLevel;
    if (record.highestScore < record.currentScore) record.highestScore = record.currentScore;
    auto [entry, added] = record.levelScores.try_emplace(record.currentLevel, record.currentScore);
    if (!added && !(entry->second > record.currentScore)) entry->second = record.currentScore;
    SaveProgressToFile(record);
}

PlayerProgress GameProgressManager::LoadProgress() {
    std::optional<PlayerProgress> loaded = LoadProgressFromFile();
    return loaded ? std::move(*loaded) : PlayerProgress{};
}

void GameProgressManager::SaveProgressToFile(const PlayerProgress& progress) {
    std::filesystem::path path;
    std::string error;
    // WritableFile also makes the folder, so an unusable one is a save failure like any other.
    if (!DataFolders::WritableFile(kFileName, path, error) ||
        !WriteFileAtomically(path, JsonRecord::Write(progress), error)) {
        Log::Error("Error saving progress: " + error);
        return;
    }
    Log::Info("Progress saved to: " + path.string());
}

std::optional<PlayerProgress> GameProgressManager::LoadProgressFromFile() {
    // Reading needs no folder, so none is made here: the path is only joined.
    const std::filesystem::path path = DataFolders::Writable() / kFileName;
    std::string text, error;
    bool missing = false;
    if (!FileContents::ReadText(path, text, error, &missing, kMaxProgressFileBytes)) {
        if (missing) {
            Log::Info("No progress file found at: " + path.string());
        } else {
            Log::Error("Error loading progress: " + error);
        }
        return std::nullopt;
    }
    PlayerProgress progress;
    if (!JsonRecord::Read(text, progress, error)) {
        Log::Error("Error loading progress: " + error);
        return std::nullopt;
    }
    return progress;
}

}  // namespace quorin
