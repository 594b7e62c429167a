#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/AssetBundleConfig.h"
#include "platform/runtime/NodeBehaviour.h"

namespace quorin {

// Turns the archive configuration tables (CSV, see CsvTable.h) of an input folder into one
// JSON file per configuration, "<name>_config.json" in the output folder, which
// AssetBundleConfigLoader reads back. Nothing runs by itself: GenerateAssetBundleConfigs is
// an entry point for a tool or a button (`pack-archive csv-configs IN OUT` runs it).
//
// Both folders are relative to the working directory unless absolute.
//
// A run:
//   - creates the output folder (with its parents) when it is missing;
//   - reads every regular file whose name ends in ".csv" directly inside the input folder
//     (not its subfolders), in the byte order of the file names, so that when two tables hold
//     the same configuration the later name's file is the one that stays;
//   - groups each table's rows by configuration name, in the order in which the names first
//     occur, and writes each group whole (readers never see half a file), replacing any earlier
//     file of that name; rows of two tables are never merged. Each file written is logged as
//     "Generated config file: <path>". Other files of the output folder are left alone.
//
// What is refused, each with an error line naming it, while the run goes on with the rest:
//   - a configuration name that could name a file outside the output folder (holding "/",
//     "\\", ".." or a NUL byte): that configuration's group is not written;
//   - a table that cannot be read or is larger than CsvTable::kMaxTableBytes;
//   - a file that cannot be written, or whose JSON text would be larger than
//     kMaxConfigFileBytes (the loader would refuse it).
// A missing or unreadable input folder is an error line naming it, and nothing is written.
class AssetBundleConfigGenerator : public NodeBehaviour {
public:
    // The largest configuration file that is written or read. Real configurations are a few
    // kilobytes; a larger text is refused when generated too, so every file written reads back.
    static constexpr std::size_t kMaxConfigFileBytes = 8u << 20;

    AssetBundleConfigGenerator() = default;
    AssetBundleConfigGenerator(std::string input, std::string output)
        : outputDirectory(std::move(output)), inputDirectory(std::move(input)) {}

    // Converts every table of the input folder. False when anything was refused or failed
    // (each on the log); true also for a folder without tables.
    bool GenerateAssetBundleConfigs();

    const std::string& InputDirectory() const { return inputDirectory; }
    const std::string& OutputDirectory() const { return outputDirectory; }
    void SetInputDirectory(std::string folder) { inputDirectory = std::move(folder); }
    void SetOutputDirectory(std::string folder) { outputDirectory = std::move(folder); }

private:
    // The rows of one table in line order; empty, after an error line naming the file, when
    // it cannot be read or is too large. `ok` (when given) tells the two empties apart.
    std::vector<AssetBundleInfo> ReadCsv(const std::string& filePath, bool* ok = nullptr) const;
    // The sorted tables of the input folder; false after an error line when it cannot be listed.
    bool ListTables(std::vector<std::filesystem::path>& tables) const;
    bool WriteConfig(const std::string& configName, std::vector<AssetBundleInfo> rows) const;

    std::string outputDirectory = "Assets/StreamingAssets/AssetBundleConfigs/";
    std::string inputDirectory = "../AssetBundleConfigs/";
};

}  // namespace quorin
