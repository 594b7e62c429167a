#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "core/App.h"
#include "core/Singleton.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/AssetKindOf.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/assets/SpriteSheet.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Object.h"
#include "platform/scene/Prefab.h"

namespace quorin {

class ImageView;
class SceneNode;

// The game's loader for what the UI archive holds: sounds, the level table, the key and digit
// templates and the digit sprites. Single loads read the archive in uiAssetsBundle by name, at
// once; around them sit template set-up for the object pool, digit images, sprite-sheet
// lookups and a bulk loader that reads a whole archive into a map on later frames. Reached as
// ResManager::Instance(), not through App. Frame thread only.
//
// Failures are log lines and missing results, never exceptions: a single load that fails does
// not call back at all, so its caller learns of it only by not being called back.
class ResManager : public Singleton<ResManager> {
public:
    // Name -> asset, as the bulk loader fills it.
    template <class T>
    using ResDictionary = std::map<std::string, Handle<T>, std::less<>>;
    // Name -> instances, oldest first, as AddResToDictionary fills it.
    template <class T>
    using ResQueues = std::map<std::string, std::queue<T>, std::less<>>;

    // Set by the main scene controller when the UI archive has arrived; every single load of
    // this class reads from it. Reads as absent again once the archive is unloaded.
    Handle<AssetArchive> uiAssetsBundle;
    // The digit image template ("Numbers"): a node with an ImageView.
    Prefab numberPrefab;
    // The digit sprites in ascending digit order; absent until the main scene controller makes
    // the list at start (LoadNumberSprites makes it too when it is still absent).
    std::optional<std::vector<Handle<SpriteAsset>>> numberSprites;

    // The asset of that name and kind out of uiAssetsBundle, handed to onLoadComplete (when
    // set) before the call returns. Without the archive: "uiAssetsBundle is null. Cannot load
    // res."; without the asset: "Failed to load resource: <name> from AssetBundle."; both are
    // errors and neither calls back.
    template <class T>
    void LoadResFromAssetsBundle(std::string_view resName, const std::function<void(T*)>& onLoadComplete) {
        AssetArchive* archive = uiAssetsBundle.get();
        if (!archive) {
            Log::Error("uiAssetsBundle is null. Cannot load res.");
            return;
        }
        T* asset = archive->Load<T>(resName);
        if (!asset) {
            Log::Error("Failed to load resource: " + std::string(resName) + " from AssetBundle.");
            return;
        }
        if (onLoadComplete) onLoadComplete(asset);
    }

    // Every asset of the archive at bundlePath (through App::ABMgr(), so a cached archive is
    // used at once) loaded as kind T on later frames, into resDic (a new map when null) under
    // its name without the extension: "click.wav" goes under "click", and two names that differ
    // only there share a key, the load that completes last winning. Assets of another kind and
    // failed loads are left out silently. onAllResourcesLoaded (when set) runs exactly once,
    // after the last load has completed, with the map; an archive that lists no assets calls
    // back at once with the map unchanged. When the archive does not arrive: "Failed to load
    // AssetBundle: <path>" (error) and a call back with nullptr. Each call counts its own
    // loads, so overlapping calls do not disturb each other; the map is shared with the
    // caller, who may keep it.
    template <class T>
    void LoadResFromAssetBundleToDic(std::string_view bundlePath, std::shared_ptr<ResDictionary<T>> resDic,
                                     std::function<void(std::shared_ptr<ResDictionary<T>>)> onAllResourcesLoaded);

    // Appends resInstance to the back of the queue under resName, making the queue when the
    // name has none.
    template <class T>
    static void AddResToDictionary(ResQueues<T>& ResDic, std::string_view resName, T resInstance) {
        auto entry = ResDic.find(resName);
        if (entry == ResDic.end()) entry = ResDic.emplace(std::string(resName), std::queue<T>{}).first;
        entry->second.push(std::move(resInstance));
    }

    // Refills numberSprites with the sprites "game0" to "game9" of uiAssetsBundle, in digit
    // order, skipping missing ones silently (without "game3" the list holds nine, digit 4 at
    // entry 3), then calls onLoadComplete when set. Without the archive the list is left empty
    // after the "uiAssetsBundle is null. Cannot load res." error, and the call back still
    // comes: it says the load is over, the list says what it found.
    void LoadNumberSprites(const std::function<void()>& onLoadComplete = {});

    // A plain clone of the template (not from the pool) under digitContainer, keeping the
    // template's local placement, showing entry `index` of numberSprites at its native size.
    // Returns the clone. An index outside the list is an error ("Number sprite index out of
    // range: <index>") and makes no clone; a template without an ImageView is placed as it is
    // after an error naming it ("Number template has no ImageView: <name>"). nullptr for an
    // absent template. An absent container leaves the digit a root of the current scene.
    static SceneNode* InstantiateNumberPre(const Prefab& numberPrefab, SceneNode* digitContainer,
                                           const std::vector<Handle<SpriteAsset>>& numberSprites, int index);
    // A digit node out of the object pool (App::objectPool()), moved under digitContainer with
    // its local placement, its ImageView sized to the sprite it shows already (the caller sets
    // the sprite). Returns the node, or nullptr when the pool gives none (its own warning), or
    // when the registry's pool was cleared (the play area went): "Cannot take a digit, the
    // object pool is gone: <name>" (error). A node without an ImageView is placed as it is
    // after the same error as above.
    static SceneNode* InstantiateNumberPre2(const Prefab& numberPrefab, SceneNode* digitContainer);

    // Fills an empty template slot with LoadAndCachePrefab, then makes sure the object pool has
    // a pool for the slot's template (InitializeObjectPool). A slot already holding a template
    // touches no archive; an empty slot with an absent archive does nothing at all, silently.
    void InitializePrefab(const Handle<AssetArchive>& assetsBundle, Prefab& objPrefab, std::string_view prefabName,
                          int count);
    // The same for a list: entry i belongs to name i; missing entries are appended, empty ones
    // filled, present ones only get their pool. Does nothing, silently, with an absent archive
    // or no names.
    void InitializePrefabs(const Handle<AssetArchive>& assetsBundle, const std::vector<std::string>& prefabNames,
                           std::vector<Prefab>& prefabList, int count);
    // The template of that name, loaded with LoadResFromAssetsBundle, or an empty Prefab after
    // "Failed to load prefab: <name>" (error), which follows the single load's own error.
    // The template always comes from uiAssetsBundle: the archive argument is not read, so
    // callers pass uiAssetsBundle. Nothing is cached here; the caller keeps the result.
    Prefab LoadAndCachePrefab(const Handle<AssetArchive>& assetsBundle, std::string_view prefabName);
    // Makes the template's pool with `count` nodes unless it has one (of whatever size). An
    // absent template: "Cannot initialize object pool, prefab is null." (error). With the
    // registry's pool cleared (the play area went): "Cannot initialize object pool, the object
    // pool is gone: <name>" (error).
    static void InitializeObjectPool(const Prefab& prefab, int count);

    // The sheet's sprite named itemType. An absent sheet: "altProAtlas is not loaded. Please
    // load it first." (error); a missing sprite: "Item sprite for <name> not found in atlas."
    // (warning); both give nullptr.
    static SpriteAsset* GetItemSprite(const Handle<SpriteSheet>& altProAtlas, std::string_view itemType);
    // Shows that sprite on the image at its native size; changes nothing when the sprite or the
    // image is missing (no message beyond GetItemSprite's).
    static void AssignItemSprite(const Handle<SpriteSheet>& altProAtlas, std::string_view itemType,
                                 const Handle<ImageView>& imageComponent);

private:
    // The bulk loader's key of an asset name: without a folder part and without an extension.
    static std::string_view DictionaryKeyOf(std::string_view assetName);
};

template <class T>
void ResManager::LoadResFromAssetBundleToDic(
    std::string_view bundlePath, std::shared_ptr<ResDictionary<T>> resDic,
    std::function<void(std::shared_ptr<ResDictionary<T>>)> onAllResourcesLoaded) {
    // What one call owns until its last load completes; its loads share it, nothing else does.
    struct BulkLoad {
        std::shared_ptr<ResDictionary<T>> map;
        std::function<void(std::shared_ptr<ResDictionary<T>>)> onDone;
        size_t loaded = 0;
        size_t total = 0;
    };
    auto call = std::make_shared<BulkLoad>();
    call->map = resDic ? std::move(resDic) : std::make_shared<ResDictionary<T>>();
    call->onDone = std::move(onAllResourcesLoaded);

    Handle<AssetBundleManager> archives = App::ABMgr();
    if (!archives) {
        Log::Error("Failed to load AssetBundle: " + std::string(bundlePath));
        if (call->onDone) call->onDone(nullptr);
        return;
    }
    archives->LoadAssetBundle(bundlePath, [call, path = std::string(bundlePath)](AssetArchive* archive) {
        if (!archive) {
            Log::Error("Failed to load AssetBundle: " + path);
            if (call->onDone) call->onDone(nullptr);
            return;
        }
        std::vector<std::string> names = archive->AllAssetNames();
        call->total = names.size();
        if (names.empty()) {
            if (call->onDone) call->onDone(call->map);
            return;
        }
        for (const std::string& name : names) {
            archive->LoadAsync(name, AssetKindOf<T>(), [call, name](Asset* asset) {
                if (asset && asset->Kind() == AssetKindOf<T>())
                    (*call->map)[std::string(DictionaryKeyOf(name))] = static_cast<T*>(asset);
                if (++call->loaded == call->total && call->onDone) call->onDone(call->map);
            });
        }
    });
}

}  // namespace quorin
