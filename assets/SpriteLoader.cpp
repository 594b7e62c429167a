/*
 * Copies an archive's sprites into a map by name and answers lookups from it; one lambda finishes
 * every request, including one that could not be made.
 */
#include "assets/SpriteLoader.h"

#include "assets/AssetBundleManager.h"
#include "core/App.h"
#include "platform/assets/AssetArchive.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(SpriteLoader);

void SpriteLoader::LoadSpritesFromBundle(std::string_view bundleURL, std::function<void()> onLoadComplete) {
    // Holds a handle rather than a bare this, since the archive may arrive after the loader is
    // gone: the sprites are then dropped, but the caller is still called back.
    auto fill = [self = Handle<SpriteLoader>(this), onLoadComplete = std::move(onLoadComplete)](AssetArchive* archive) {
        if (!archive) {
            Log::Error("Failed to load AssetBundle.");
        } else if (self) {
            for (SpriteAsset* sprite : archive->LoadAll<SpriteAsset>()) self->loadedSprites[sprite->Name()] = sprite;
        }
        if (onLoadComplete) onLoadComplete();
    };
    Handle<AssetBundleManager> archives = App::ABMgr();
    if (!archives) {
        // Without a manager the lambda runs at once with null, giving the same error and call
        // back.
        fill(nullptr);
        return;
    }
    archives->LoadAssetBundle(bundleURL, std::move(fill));
}

SpriteAsset* SpriteLoader::GetSprite(std::string_view spriteName) const {
    auto found = loadedSprites.find(spriteName);
    if (found != loadedSprites.end())
        if (SpriteAsset* sprite = found->second.get()) return sprite;
    Log::Warning("找不到Sprite: " + std::string(spriteName));
    return nullptr;
}

}  // namespace quorin
