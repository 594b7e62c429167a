#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorin {

// One row of an archive configuration: which configuration it belongs to, an asset's name and
// its path. Written and read as JSON under exactly these field names.
struct AssetBundleInfo {
    std::string ConfigName;
    std::string AssetName;
    std::string AssetPath;

    bool operator==(const AssetBundleInfo&) const = default;

    template <class Fields>
    void DescribeFields(Fields& f) {
        f("ConfigName", ConfigName);
        f("AssetName", AssetName);
        f("AssetPath", AssetPath);
    }
};

// A named list of archive rows: one "<name>_config.json" file, or the archive list
// "assetBundleConfig.json". `bundles` is absent in a new record and in a file without it.
struct AssetBundleConfig {
    std::optional<std::vector<AssetBundleInfo>> bundles;

    bool operator==(const AssetBundleConfig&) const = default;

    template <class Fields>
    void DescribeFields(Fields& f) {
        f("bundles", bundles);
    }
};

}  // namespace quorin
