#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Singleton.h"
#include "platform/assets/Asset.h"
#include "platform/assets/AssetKindOf.h"
#include "platform/assets/ResourceFolder.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Object.h"

namespace quorin {

// Assets packed with the game in its resource folder, cached by name so that a second request
// for a name gives the same asset without loading it again (App::ResMgr()). The name of a
// path is its last piece: "Sounds/click" and "Effects/click" share the name "click", and
// whichever is loaded first answers for both.
//
// The folder is "Resources" in the read-only data folder (DataFolders::ReadOnly()), opened at
// the first load; UseFolder points the manager at another one. Frame thread only.
class ResourceManager : public Singleton<ResourceManager> {
public:
    static constexpr std::string_view kFolderName = "Resources";

    // Name -> the asset loaded under it, of whatever kind. Entries stay until unloaded here.
    std::map<std::string, Handle<Asset>, std::less<>> loadedResources;

    // The asset at that path (without its extension: "Sounds/click"), from the cache when its
    // name is there: the cached asset when it is of kind T, nothing when it is of another kind
    // (the folder is not asked). Otherwise the folder's asset, cached when present; a path the
    // folder lacks gives nothing silently and is tried again next time. A cached asset that was
    // freed elsewhere (a sound unloaded through the sound manager) is forgotten and loaded again.
    // An empty path: "Failed to load resource: invalid resource path" (warning). A failure
    // thrown while loading: "Failed to load resource: <its message>" (error). Both give nothing.
    template <class T>
    T* LoadResource(std::string_view resourcePath) {
        if (resourcePath.empty()) {
            Log::Warning("Failed to load resource: invalid resource path");
            return nullptr;
        }
        try {
            std::string_view name = GetResourceName(resourcePath);
            if (auto cached = loadedResources.find(name); cached != loadedResources.end()) {
                if (Asset* asset = cached->second.get())
                    return asset->Kind() == AssetKindOf<T>() ? static_cast<T*>(asset) : nullptr;
                loadedResources.erase(cached);
            }
            T* asset = Folder().Load<T>(resourcePath);
            if (asset) loadedResources.emplace(std::string(name), asset);
            return asset;
        } catch (...) {
            LogCaughtLoadFailure();
            return nullptr;
        }
    }

    // Every asset of kind T at or below the folder path ("" for the whole folder), in path
    // order. Those whose names are new join the cache; a name already cached keeps its asset,
    // though the one loaded now is in the result too. Nothing is logged.
    template <class T>
    std::vector<T*> LoadAllResources(std::string_view folderPath) {
        std::vector<T*> assets = Folder().LoadAll<T>(folderPath);
        for (T* asset : assets) {
            auto cached = loadedResources.find(asset->Name());
            if (cached == loadedResources.end())
                loadedResources.emplace(asset->Name(), asset);
            else if (!cached->second)
                cached->second = asset;  // the cached one was freed elsewhere
        }
        return assets;
    }

    // Frees the cached asset of that name and forgets it; a later load reads its file again.
    // An empty name: "Failed to unload resource: invalid resource name"; a name not cached:
    // "Failed to unload resource: resource not found" (warnings; nothing changes).
    void UnLoadResource(std::string_view resourceName);
    // Frees every cached asset and empties the cache. Nothing is logged.
    void UnloadAllResources();

    // The last "/"-separated piece of the path: the whole path without a "/", "" when it ends
    // with one. A view into resourcePath.
    static std::string_view GetResourceName(std::string_view resourcePath);

    // Loads from `root` from now on. Assets cached already stay cached, and unload as before.
    void UseFolder(std::filesystem::path root);
    // The folder loads come from; opened at first use.
    ResourceFolder& Folder();

private:
    static void LogCaughtLoadFailure();

    std::unique_ptr<ResourceFolder> folder_;
};

}  // namespace quorin
