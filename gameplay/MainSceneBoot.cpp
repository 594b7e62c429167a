/*
 * Registers the sprite source and the scene folder before requesting the main scene, because the
 * load depends on both being known.
 */
#include "gameplay/MainSceneBoot.h"

#include "platform/assets/AssetSource.h"
#include "platform/runtime/Scene.h"
#include "platform/storage/DataFolders.h"

namespace quorin {

MainSceneBoot::MainSceneBoot() : resources_(DataFolders::ReadOnly() / "Resources") {
    AssetSource::UseForScenes(&resources_);
    SceneManager::AddSceneFolder(DataFolders::ReadOnly() / "Scenes");
    SceneManager::LoadScene("Main");
}

}  // namespace quorin
