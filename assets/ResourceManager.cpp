#include "assets/ResourceManager.h"

#include "core/App.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/RelativeName.h"
#include "platform/storage/DataFolders.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(ResourceManager);
QUORIN_APP_FIELD(ResourceManager);

void ResourceManager::UnLoadResource(std::string_view resourceName) {
    if (resourceName.empty()) {
        Log::Warning("Failed to unload resource: invalid resource name");
        return;
    }
    auto cached = loadedResources.find(resourceName);
    if (cached == loadedResources.end()) {
        Log::Warning("Failed to unload resource: resource not found");
        return;
    }
    // Freed wherever it came from, so a folder set since its load does not refuse it; the
    // folder that loaded it reads its file again when asked next.
    ResourceFolder::UnloadAsset(cached->second.get());
    loadedResources.erase(cached);
}

void ResourceManager::UnloadAllResources() {
    for (auto& [name, asset] : loadedResources) ResourceFolder::UnloadAsset(asset.get());
    loadedResources.clear();
}

std::string_view ResourceManager::GetResourceName(std::string_view resourcePath) { return LastPathPiece(resourcePath); }

void ResourceManager::UseFolder(std::filesystem::path root) {
    folder_ = std::make_unique<ResourceFolder>(std::move(root));
}

ResourceFolder& ResourceManager::Folder() {
    if (!folder_) folder_ = std::make_unique<ResourceFolder>(DataFolders::ReadOnly() / kFolderName);
    return *folder_;
}

void ResourceManager::LogCaughtLoadFailure() { Log::Error("Failed to load resource: " + CaughtErrorText()); }

}  // namespace quorin
