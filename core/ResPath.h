#pragma once

#include <string_view>

namespace quorin {

// Where the UI assets live, and the names of the panels and templates in them. The names are
// also the asset names in the UI archive and the keys of the panel pool.
struct ResPath {
    // Relative to the read-only data folder; the archive file has no extension.
    static constexpr std::string_view BundleURL = "AssetBundles/ui_assets";
    static constexpr std::string_view Panel_load = "PanelLoad";
    static constexpr std::string_view Panel_help = "PanelAssist";
    static constexpr std::string_view Panel_privacy = "PanelPrivacy";
    static constexpr std::string_view Panel_result = "PanelResult";
    static constexpr std::string_view Panel_tips = "PanelTips";
    static constexpr std::string_view Panel_tutorial = "PanelTutorial";
    static constexpr std::string_view PrefabsNumber = "Numbers";
    static constexpr std::string_view PrefabsLive = "LivePrefab";
};

}  // namespace quorin
