#pragma once

#include <optional>
#include <string>

#include "assets/AssetBundleConfig.h"
#include "core/Singleton.h"

namespace quorin {

// Reads the archive configurations that AssetBundleConfigGenerator writes,
// "<name>_config.json" in the configuration folder (App::assetBundleConfig()). Nothing runs
// by itself: InitAssetBundleConfigLoader is an entry point to be run on demand.
//
// The folder is relative to the working directory unless absolute. Files larger than
// AssetBundleConfigGenerator::kMaxConfigFileBytes are refused rather than read.
class AssetBundleConfigLoader : public Singleton<AssetBundleConfigLoader> {
public:
    // EnsureConfigDirectoryExists, then LoadAllConfigs.
    void InitAssetBundleConfigLoader();

    // Checks every "*.json" file directly inside the folder, in the byte order of the file
    // names: the configuration name is the file name without ".json" and without a final
    // "_config", and each is read by LoadConfigByName and reported as
    // "Loaded config for <name>: <count> bundles", or "Failed to load config for <name>" after
    // the reason. A file without a "bundles" list (or with null there) is not a configuration:
    // it is reported as an error naming its path and counts as failed. The records are not kept.
    // A folder that cannot be listed is an error line naming it.
    void LoadAllConfigs();

    // The configuration of that name, or nothing after an error line: the file is missing
    // ("Config file <name>_config.json not found."), cannot be read, is too large or is not a
    // configuration's JSON (each naming the path), or the name holds "/", "\\", ".." or a NUL
    // byte and so could name a file outside the folder. A file without "bundles" comes back
    // with the list absent.
    std::optional<AssetBundleConfig> LoadConfigByName(const std::string& configName);

    const std::string& ConfigDirectory() const { return configDirectory; }
    void SetConfigDirectory(std::string folder) { configDirectory = std::move(folder); }

private:
    // Creates the folder (with its parents) after a warning when it is missing.
    void EnsureConfigDirectoryExists();

    std::string configDirectory = "Assets/StreamingAssets/AssetBundleConfigs/";
};

}  // namespace quorin
