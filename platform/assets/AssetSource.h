#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorin {

class SpriteAsset;

// Where scene and template data find the sprites they name: an archive, the resource folder,
// or a test's table.
class AssetSource {
public:
    AssetSource() = default;
    AssetSource(const AssetSource&) = default;
    AssetSource& operator=(const AssetSource&) = default;
    // A source that goes (an unloaded archive) stops being the scenes' source, so a scene
    // loaded later finds no sprites instead of reading a freed source.
    virtual ~AssetSource();
    // The sprite of that name, loaded on first request; nullptr when there is none.
    virtual SpriteAsset* FindSprite(std::string_view name) = 0;
    // Told the sprites a scene about to be built will ask for, a source may decode their images
    // ahead, side by side, so that FindSprite then only cuts them; DropDecodedAhead forgets
    // what was decoded and never asked for. Both do nothing unless a source overrides them.
    virtual void DecodeAhead(const std::vector<std::string>& names) { (void)names; }
    virtual void DropDecodedAhead() {}
    // As FindSprite, for data that can go on without the picture: when the sprite is there but
    // its file cannot be read (damaged, over a budget), nullptr and why in `damage` (naming the
    // source and the file) instead of the error line FindSprite logs. `damage` stays empty
    // when there is no such sprite. Sources that cannot be damaged need not override it.
    virtual SpriteAsset* ReadSprite(std::string_view name, std::string& damage);

    // Where scene files loaded by name find the sprites they name (the UI archive). nullptr
    // (the default): scene files may name no sprites.
    static void UseForScenes(AssetSource* source);
    static AssetSource* ForScenes();
};

}  // namespace quorin
