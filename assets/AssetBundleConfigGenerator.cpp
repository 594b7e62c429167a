/*
 * Turns a folder of CSV tables into JSON config files, one for each config name found in a table.
 * The output folder is made ready and the tables are listed first; a failure there ends the run
 * before anything is written. After that, a bad table or group is logged and skipped while the
 * rest go on, and the final result is false if any was skipped.
 */
#include "assets/AssetBundleConfigGenerator.h"

#include <algorithm>
#include <system_error>

#include "assets/CsvTable.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileContents.h"
#include "platform/storage/JsonRecord.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(AssetBundleConfigGenerator);

namespace fs = std::filesystem;

bool AssetBundleConfigGenerator::GenerateAssetBundleConfigs() {
    std::error_code failure;
    // An empty setting skips this check, and the files then land in the working directory, because
    // WriteConfig builds a relative path from it.
    if (!outputDirectory.empty() && !fs::is_directory(outputDirectory, failure)) {
        if (fs::exists(outputDirectory, failure)) {
            Log::Error("Config folder " + outputDirectory + " is not a folder: nothing is written");
            return false;
        }
        failure.clear();
        fs::create_directories(outputDirectory, failure);
        if (failure) {
            Log::Error("Cannot create config folder " + outputDirectory + ": " + failure.message());
            return false;
        }
    }
    std::vector<fs::path> tables;
    if (!ListTables(tables)) return false;

    bool allDone = true;
    for (const fs::path& table : tables) {
        bool read = false;
        // An empty list alone does not tell an unreadable table from one without rows, so the flag
        // decides whether the run counts as failed.
        std::vector<AssetBundleInfo> rows = ReadCsv(table.string(), &read);
        if (!read) {
            allDone = false;
            continue;
        }
        for (std::vector<AssetBundleInfo>& group : CsvTable::GroupByConfig(rows)) {
            // Copied, since the group is moved into WriteConfig below. Calling front() relies on
            // GroupByConfig returning no empty group.
            const std::string name = group.front().ConfigName;
            // The name becomes part of a path: "../x" would give "../x_config.json", in the folder
            // above.
            if (!CsvTable::IsUsableConfigName(name)) {
                Log::Error("Config name \"" + name + "\" in " + table.string() + " could name a file outside " +
                           outputDirectory + ": its rows are skipped");
                allDone = false;
                continue;
            }
            if (!WriteConfig(name, std::move(group))) allDone = false;
        }
    }
    return allDone;
}

bool AssetBundleConfigGenerator::ListTables(std::vector<fs::path>& tables) const {
    // An empty setting is the working directory, as for any relative folder.
    const fs::path folder = inputDirectory.empty() ? fs::path(".") : fs::path(inputDirectory);
    std::error_code failure;
    if (!fs::is_directory(folder, failure)) {
        Log::Error("Config table folder " + inputDirectory +
                   (fs::exists(folder, failure) ? " is not a folder" : " does not exist") + ": nothing is written");
        return false;
    }
    fs::directory_iterator entry(folder, failure);
    // Stepping with increment(failure) reports an error through the code, where ++ would throw.
    for (; !failure && entry != fs::directory_iterator(); entry.increment(failure)) {
        const std::string name = entry->path().filename().string();
        // Separate from the loop's own code, so that one entry whose kind cannot be read is passed
        // over without ending the listing.
        std::error_code kindFailure;
        if (name.ends_with(".csv") && entry->is_regular_file(kindFailure)) tables.push_back(entry->path());
    }
    if (failure) {
        Log::Error("Cannot list config table folder " + inputDirectory + ": " + failure.message() +
                   ": nothing is written");
        // A partial list is dropped, so the caller never works from half the tables.
        tables.clear();
        return false;
    }
    // Directory order is unspecified. Sorting by name fixes the order of writing, which matters
    // when two tables share a config name, as both write to the same path.
    std::sort(tables.begin(), tables.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return true;
}

std::vector<AssetBundleInfo> AssetBundleConfigGenerator::ReadCsv(const std::string& filePath, bool* ok) const {
    // Set before reading, so the early return below leaves it false.
    if (ok) *ok = false;
    std::string text;
    std::string error;
    if (!FileContents::ReadText(filePath, text, error, nullptr, CsvTable::kMaxTableBytes)) {
        Log::Error("Config table not read: " + error);
        return {};
    }
    if (ok) *ok = true;
    return CsvTable::ParseRows(text);
}

// The name must have passed IsUsableConfigName, as it is not checked again here. With folder
// "out", the name "ui" gives "out/ui_config.json".
bool AssetBundleConfigGenerator::WriteConfig(const std::string& configName, std::vector<AssetBundleInfo> rows) const {
    const fs::path path = fs::path(outputDirectory) / (configName + "_config.json");
    AssetBundleConfig config;
    config.bundles = std::move(rows);
    const std::string text = JsonRecord::Write(config, JsonLayout::Indented);
    // Measured on the finished text, indentation included; a text of exactly the limit is still
    // written.
    if (text.size() > kMaxConfigFileBytes) {
        Log::Error("Config file " + path.string() + " would be " + std::to_string(text.size()) +
                   " bytes, more than a config file may hold (" + std::to_string(kMaxConfigFileBytes) +
                   "): not written");
        return false;
    }
    std::string error;
    if (!WriteFileAtomically(path, text, error)) {
        Log::Error("Cannot write config file " + path.string() + ": " + error);
        return false;
    }
    // Game data that the install step and the game read, not a private file.
    std::error_code ignored;
    // Sets mode 0644. A failure here is ignored and the config still counts as written, since its
    // content is already in place.
    fs::permissions(
        path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, ignored);
    Log::Info("Generated config file: " + path.string());
    return true;
}

}  // namespace quorin
