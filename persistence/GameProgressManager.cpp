#include "persistence/GameProgressManager.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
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

// The number after "key": in a text that is not whole JSON; nothing when there is none.
std::optional<double> NumberAfterKey(std::string_view text, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    const size_t at = text.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    size_t i = at + quoted.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    const std::string rest(text.substr(i + 1, 64));
    char* end = nullptr;
    const double value = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str() || !std::isfinite(value)) return std::nullopt;
    return value;
}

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

void GameProgressManager::FirstUse() {
    if (used_) return;
    used_ = true;
    const size_t removed = RemoveAtomicWriteLeftovers(DataFolders::Writable() / kFileName);
    if (removed > 0)
        Log::Info("Removed " + std::to_string(removed) + " unfinished progress " + (removed == 1 ? "save" : "saves") +
                  " from " + DataFolders::Writable().string());
}

void GameProgressManager::KeepDamagedFile(const std::filesystem::path& path, PlayerProgress& progress) {
    // Only a file of our own is kept aside; a folder or a link there makes the save fail as it
    // always did, and is left as it is.
    std::error_code code;
    if (std::filesystem::symlink_status(path, code).type() != std::filesystem::file_type::regular) return;
    std::string text, error;
    bool missing = false;
    // A file too large to be ours is read no further than the limit, for its best values.
    if (!FileContents::ReadText(path, text, error, &missing, kMaxProgressFileBytes) && missing) return;
    PlayerProgress readable;
    if (error.empty() && JsonRecord::Read(text, readable, error)) return;
    if (std::optional<double> level = NumberAfterKey(text, "highestLevel"); level && *level > progress.highestLevel)
        progress.highestLevel = *level >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                          : static_cast<int>(*level);
    if (std::optional<double> score = NumberAfterKey(text, "highestScore"); score && *score > progress.highestScore &&
                                                                           *score <= std::numeric_limits<float>::max())
        progress.highestScore = static_cast<float>(*score);
    std::filesystem::path kept = path;
    kept += kDamagedSuffix;
    if (::rename(path.c_str(), kept.c_str()) == 0) {
        Log::Warning("The progress file could not be read (" + error + "); it is kept as " + kept.string());
    } else {
        Log::Error("The progress file could not be read (" + error + ") and cannot be kept as " + kept.string() +
                   ": " + std::strerror(errno));
    }
}

PlayerProgress GameProgressManager::LoadProgress() {
    FirstUse();
    std::optional<PlayerProgress> loaded = LoadProgressFromFile();
    return loaded ? std::move(*loaded) : PlayerProgress{};
}

void GameProgressManager::SaveProgressToFile(PlayerProgress& progress) {
    FirstUse();
    ++savesTried;
    std::filesystem::path path;
    std::string error;
    // WritableFile also makes the folder, so an unusable one is a save failure like any other.
    bool saved = DataFolders::WritableFile(kFileName, path, error);
    if (saved) {
        KeepDamagedFile(path, progress);
        saved = WriteFileAtomically(path, JsonRecord::Write(progress), error);
    }
    if (!saved) {
        ++savesFailed;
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
