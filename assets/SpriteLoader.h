#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/Singleton.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/Object.h"

namespace quorin {

// The sprites of asset archives, found by their own names. Each archive loaded adds its sprite
// entries (not the sprites inside its sheets) and replaces earlier sprites of the same names;
// nothing is ever taken out. Reached as SpriteLoader::Instance(). Frame thread only.
class SpriteLoader : public Singleton<SpriteLoader> {
public:
    // Sprite name -> the sprite loaded last under it.
    std::map<std::string, Handle<SpriteAsset>, std::less<>> loadedSprites;

    // Requests the archive through App::ABMgr() (a cached one arrives at once), puts all its
    // sprites into loadedSprites in the archive's order, the last of a name winning, and then
    // calls onLoadComplete (when set). When the archive does not arrive: "Failed to load
    // AssetBundle." (error, after the archive manager's own line), the map stays as it was and
    // onLoadComplete still runs.
    void LoadSpritesFromBundle(std::string_view bundleURL, std::function<void()> onLoadComplete = {});

    // The sprite of that name, or nullptr after "找不到Sprite: <name>" (warning); a sprite whose
    // archive was unloaded with its assets counts as missing.
    SpriteAsset* GetSprite(std::string_view spriteName) const;
};

}  // namespace quorin
