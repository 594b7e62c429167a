/*
 * Reads generated archive configurations back from one folder and reports on each.
 * InitAssetBundleConfigLoader makes sure the folder exists and then runs a checking pass, which
 * lists the JSON files, turns each file name into a configuration name and hands it to
 * LoadConfigByName. That method can also be called alone, since it builds the path from the folder
 * setting on each call. Failures end up as log lines and an empty result, and one bad file does
 * not stop the pass.
 */
#include "assets/AssetBundleConfigLoader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "assets/AssetBundleConfigGenerator.h"
#include "assets/CsvTable.h"
#include "core/App.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/storage/FileContents.h"
#include "platform/storage/JsonRecord.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(AssetBundleConfigLoader);
QUORIN_APP_FIELD(AssetBundleConfigLoader);

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileSuffix = "_config.json";

// An empty setting means the working directory. An empty path would not do, because the filesystem
// calls treat it as a place that does not exist.
fs::path FolderOf(const std::string& setting) { return setting.empty() ? fs::path(".") : fs::path(setting); }

}  // namespace

void AssetBundleConfigLoader::InitAssetBundleConfigLoader() {
    EnsureConfigDirectoryExists();
    LoadAllConfigs();
}

void AssetBundleConfigLoader::EnsureConfigDirectoryExists() {
    std::error_code failure;
    // Anything of that name counts as existing, a plain file too. LoadAllConfigs then reports that
    // case as "is not a folder".
    if (fs::exists(FolderOf(configDirectory), failure)) return;
    Log::Warning("Directory " + configDirectory + " does not exist. Creating it...");
    fs::create_directories(FolderOf(configDirectory), failure);
    if (failure) Log::Error("Cannot create config folder " + configDirectory + ": " + failure.message());
}

void AssetBundleConfigLoader::LoadAllConfigs() {
    const fs::path folder = FolderOf(configDirectory);
    std::error_code failure;
    if (!fs::is_directory(folder, failure)) {
        Log::Error("Config folder " + configDirectory +
                   (fs::exists(folder, failure) ? " is not a folder" : " does not exist"));
        return;
    }
    std::vector<std::string> files;
    fs::directory_iterator entry(folder, failure);
    // The error-code forms keep a failing listing from throwing. A failed step ends the loop with
    // `failure` set, and the check below then drops the names gathered so far.
    for (; !failure && entry != fs::directory_iterator(); entry.increment(failure)) {
        std::string name = entry->path().filename().string();
        std::error_code kindFailure;
        // A link to nowhere is listed, so that its failure is reported like any other.
        if (name.ends_with(".json") && !entry->is_directory(kindFailure)) files.push_back(std::move(name));
    }
    if (failure) {
        Log::Error("Cannot list config folder " + configDirectory + ": " + failure.message());
        return;
    }
    // A directory iterator gives names in no set order, so sorting keeps the log the same from run
    // to run.
    std::sort(files.begin(), files.end());

    for (const std::string& file : files) {
        // "ui_config.json" becomes "ui_config" and then "ui", to which LoadConfigByName adds the
        // full suffix again. "_config.json" gives the empty name, which is accepted.
        std::string configName = file.substr(0, file.size() - std::string_view(".json").size());
        if (configName.ends_with("_config")) configName.resize(configName.size() - std::string_view("_config").size());
        std::optional<AssetBundleConfig> config = LoadConfigByName(configName);
        if (config && config->bundles) {
            Log::Info("Loaded config for " + configName + ": " + std::to_string(config->bundles->size()) + " bundles");
            continue;
        }
        // When the result is empty, LoadConfigByName has already logged the reason. Only a file
        // that parsed but has no list still needs its own line here.
        if (config) {
            Log::Error("Config file " + (folder / (configName + std::string(kFileSuffix))).string() +
                       " holds no bundles list");
        }
        Log::Error("Failed to load config for " + configName);
    }
}

std::optional<AssetBundleConfig> AssetBundleConfigLoader::LoadConfigByName(const std::string& configName) {
    // This comes before the path is built, because joining an absolute name would replace the
    // folder and ".." would climb out of it.
    if (!CsvTable::IsUsableConfigName(configName)) {
        Log::Error("Config name \"" + configName + "\" could name a file outside " + configDirectory + ": not read");
        return std::nullopt;
    }
    const fs::path path = FolderOf(configDirectory) / (configName + std::string(kFileSuffix));
    std::string text;
    std::string error;
    bool missing = false;
    if (!FileContents::ReadText(path, text, error, &missing, AssetBundleConfigGenerator::kMaxConfigFileBytes)) {
        if (missing) {
            Log::Error("Config file " + configName + std::string(kFileSuffix) + " not found.");
        } else {
            Log::Error("Config file not read: " + error);
        }
        return std::nullopt;
    }
    AssetBundleConfig config;
    if (!JsonRecord::Read(text, config, error)) {
        Log::Error("Config file " + path.string() + " is not an archive configuration: " + error);
        return std::nullopt;
    }
    return config;
}

}  // namespace quorin
