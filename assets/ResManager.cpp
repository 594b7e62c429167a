/*
 * Supplies game objects with sprites, digit nodes and pooled prefabs. The InitializePrefab methods
 * load a missing template through LoadAndCachePrefab and pass it to InitializeObjectPool, after
 * which InstantiateNumberPre2 can take digits from that shared pool. InstantiateNumberPre works
 * without the pool and creates a new node, showing a sprite picked by index from a list such as
 * the one LoadNumberSprites fills. Nodes are held in handles while hooks may run, since a hook can
 * end the node. Most failures are logged and give an empty result.
 */
#include "assets/ResManager.h"

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/RelativeName.h"
#include "platform/runtime/SceneNode.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/ui/ImageView.h"
#include "pools/ObjectPool.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(ResManager);

namespace {

constexpr int kDigits = 10;

// The digit's image, or nullptr after the error naming its template.
ImageView* DigitImageOf(SceneNode& digit, const Prefab& numberPrefab) {
    auto* image = digit.GetComponent<ImageView>();
    if (!image) Log::Error("Number template has no ImageView: " + numberPrefab.Name());
    return image;
}

}  // namespace

void ResManager::LoadNumberSprites(const std::function<void()>& onLoadComplete) {
    if (!numberSprites) numberSprites.emplace();
    // Clearing first lets a repeated call rebuild the list instead of adding a second set of
    // digits.
    numberSprites->clear();
    if (AssetArchive* archive = uiAssetsBundle.get()) {
        std::string name = "game0";
        for (int digit = 0; digit < kDigits; ++digit) {
            // Only the last character changes, so the names run from "game0" to "game9". A sprite
            // that is not found adds no entry, so a position equals its digit only when all ten
            // are present.
            name.back() = static_cast<char>('0' + digit);
            if (SpriteAsset* sprite = archive->Load<SpriteAsset>(name)) numberSprites->emplace_back(sprite);
        }
    } else {
        Log::Error("uiAssetsBundle is null. Cannot load res.");
    }
    // The callback also runs when the archive is missing, so it signals that the attempt is over
    // and not that sprites are there.
    if (onLoadComplete) onLoadComplete();
}

SceneNode* ResManager::InstantiateNumberPre(const Prefab& numberPrefab, SceneNode* digitContainer,
                                            const std::vector<Handle<SpriteAsset>>& numberSprites, int index) {
    if (!numberPrefab) return nullptr;
    // The index is checked before anything is created, so a bad one leaves no stray node in the
    // container. Ten sprites allow 0 to 9.
    if (index < 0 || static_cast<size_t>(index) >= numberSprites.size()) {
        Log::Error("Number sprite index out of range: " + std::to_string(index));
        return nullptr;
    }
    Handle<SceneNode> digit = numberPrefab.Instantiate(digitContainer);
    // Its own hooks may have ended it.
    if (!digit) return nullptr;
    if (ImageView* image = DigitImageOf(*digit, numberPrefab)) {
        // The sprite is set before the sizing call, so that the size is taken from the new image.
        // A digit without an ImageView is still returned, after the error line.
        image->sprite = numberSprites[static_cast<size_t>(index)];
        image->SetNativeSize();
    }
    return digit.get();
}

SceneNode* ResManager::InstantiateNumberPre2(const Prefab& numberPrefab, SceneNode* digitContainer) {
    Handle<ObjectPool> pool = App::objectPool();
    if (!pool) {
        Log::Error("Cannot take a digit, the object pool is gone: " + numberPrefab.Name());
        return nullptr;
    }
    Handle<SceneNode> digit = pool->GetObject(numberPrefab);
    if (!digit) return nullptr;
    digit->SetParent(digitContainer, false);
    // The move runs hooks when it changes the digit's active state; they may have ended it.
    if (!digit) return nullptr;
    // Only the size is set here. Unlike InstantiateNumberPre, this method does not choose a
    // sprite, so the caller has to assign the one it wants.
    if (ImageView* image = DigitImageOf(*digit, numberPrefab)) image->SetNativeSize();
    return digit.get();
}

void ResManager::InitializePrefab(const Handle<AssetArchive>& assetsBundle, Prefab& objPrefab,
                                  std::string_view prefabName, int count) {
    // `objPrefab` is both input and output: once filled, later calls skip the load and need no
    // archive. After a failed load it stays empty, and InitializeObjectPool adds its own error
    // line.
    if (!objPrefab) {
        if (!assetsBundle) return;
        objPrefab = LoadAndCachePrefab(assetsBundle, prefabName);
    }
    InitializeObjectPool(objPrefab, count);
}

void ResManager::InitializePrefabs(const Handle<AssetArchive>& assetsBundle,
                                   const std::vector<std::string>& prefabNames, std::vector<Prefab>& prefabList,
                                   int count) {
    if (!assetsBundle || prefabNames.empty()) return;
    for (size_t i = 0; i < prefabNames.size(); ++i) {
        if (i < prefabList.size() && prefabList[i]) {
            InitializeObjectPool(prefabList[i], count);
            continue;
        }
        // Each pass either finds slot i or appends it, so i never exceeds the list's size and
        // prefab i always belongs to name i. With two prefabs and three names, the third pass has
        // i = 2 and appends. A failed load leaves its slot empty, which keeps the positions
        // aligned and lets a later call try that name again.
        if (i == prefabList.size()) prefabList.emplace_back();
        prefabList[i] = LoadAndCachePrefab(assetsBundle, prefabNames[i]);
        InitializeObjectPool(prefabList[i], count);
    }
}

Prefab ResManager::LoadAndCachePrefab(const Handle<AssetArchive>& /*assetsBundle*/, std::string_view prefabName) {
    Handle<NodeTemplate> kept;
    // `kept` is read right after this call, so the method relies on the callback having run before
    // LoadResFromAssetsBundle returns.
    LoadResFromAssetsBundle<NodeTemplate>(prefabName, [&kept](NodeTemplate* loaded) { kept = loaded; });
    if (!kept) {
        Log::Error("Failed to load prefab: " + std::string(prefabName));
        return {};
    }
    return Prefab(kept);
}

void ResManager::InitializeObjectPool(const Prefab& prefab, int count) {
    if (!prefab) {
        Log::Error("Cannot initialize object pool, prefab is null.");
        return;
    }
    Handle<ObjectPool> pool = App::objectPool();
    if (!pool) {
        Log::Error("Cannot initialize object pool, the object pool is gone: " + prefab.Name());
        return;
    }
    // A prefab's pool is set up only once, so `count` has no effect on a prefab that is already
    // initialized.
    if (!pool->IsInitialized(prefab)) pool->Initialize(prefab, count);
}

SpriteAsset* ResManager::GetItemSprite(const Handle<SpriteSheet>& altProAtlas, std::string_view itemType) {
    SpriteSheet* sheet = altProAtlas.get();
    if (!sheet) {
        Log::Error("altProAtlas is not loaded. Please load it first.");
        return nullptr;
    }
    // An unknown item type is only a warning, whereas a missing atlas is an error; the caller gets
    // nullptr for both.
    if (SpriteAsset* sprite = sheet->Find(itemType)) return sprite;
    Log::Warning("Item sprite for " + std::string(itemType) + " not found in atlas.");
    return nullptr;
}

void ResManager::AssignItemSprite(const Handle<SpriteSheet>& altProAtlas, std::string_view itemType,
                                  const Handle<ImageView>& imageComponent) {
    SpriteAsset* sprite = GetItemSprite(altProAtlas, itemType);
    ImageView* image = imageComponent.get();
    // When no sprite is found the image keeps the one it had. A missing image is passed over
    // without a log line.
    if (!sprite || !image) return;
    image->sprite = sprite;
    image->SetNativeSize();
}

std::string_view ResManager::DictionaryKeyOf(std::string_view assetName) {
    // The folders go first so that a dot in a folder name cannot be the cut: "v1.2/coin" gives
    // "coin". Only the last extension is removed, so "ui/coin.v2.png" gives "coin.v2". The result
    // is a view into the caller's text, which must outlive it.
    assetName = LastPathPiece(assetName);
    size_t dot = assetName.rfind('.');
    if (dot != std::string_view::npos) assetName = assetName.substr(0, dot);
    return assetName;
}

}  // namespace quorin
