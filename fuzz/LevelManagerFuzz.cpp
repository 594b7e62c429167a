// The level table as the level manager meets it: the text asset "LevelConfig" of the UI
// archive, read at each level load, then levels loaded by number (past the table's end, below
// its start, the largest int) and won, as play moves the number on.
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

#include "assets/ResManager.h"
#include "core/App.h"
#include "fuzz/FuzzInput.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/ZipWriter.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/DataFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorin;
    fuzz::SilenceLog();
    Runtime::Reset();
    DataFolders::SetReadOnly(fuzz::ScratchFolder() / "data");
    // Saves at each win fail at once on a file where the folder should be: the disk's syncs
    // would take most of the run, and the failure path is the one worth covering.
    static const bool blocked = (fuzz::WriteFile(fuzz::ScratchFolder() / "blocked", data, 0), true);
    (void)blocked;
    DataFolders::SetWritable(fuzz::ScratchFolder() / "blocked" / "save");
    constexpr std::string_view kManifest =
        R"({"assets": [{"name": "LevelConfig", "kind": "text", "file": "config/LevelConfig.json"}]})";
    ZipWriter zip;
    zip.Add("manifest.json", Bytes(kManifest.begin(), kManifest.end()));
    zip.Add("config/LevelConfig.json", Bytes(data, data + size));
    std::string error;
    AssetArchive* archive = AssetArchive::FromBytes(zip.Finish(error), "ui_assets", error);
    if (!archive) return 0;
    ResManager::Instance()->uiAssetsBundle = archive;

    LevelManager& levels = *App::levelMgr();
    for (int level : {1, 2, 0, -1, INT_MIN, INT_MAX, 1000000}) {
        levels.InitLevel(level);
        // Won from its target, whatever the row says; the number moves on as a win moves it.
        App::GameMgr()->isGameStopped = false;
        const float target = levels.targetScore;
        levels.AddScore(std::isfinite(target) && target > 0 ? target : 6);
        levels.InitLevel(levels.currentLevel);
    }
    Runtime::Reset();
    return 0;
}
