/*
 * Groups sprites under one asset and looks them up by name, in list order, so the first of two
 * equal names wins. The sheet holds handles, and Find skips sprites that have been destroyed.
 */
#pragma once

#include <string_view>
#include <vector>

#include "platform/assets/SpriteAsset.h"

namespace quorin {

// Several sprites cut from one image, found by name.
class SpriteSheet : public Asset {
public:
    explicit SpriteSheet(std::string name) : Asset(std::move(name)) {}
    static constexpr AssetKind kKind = AssetKind::SpriteSheet;
    AssetKind Kind() const override { return kKind; }

    SpriteAsset* Find(std::string_view spriteName) const {
        for (const Handle<SpriteAsset>& sprite : sprites)
            if (sprite && sprite->Name() == spriteName) return sprite.get();
        return nullptr;
    }

    std::vector<Handle<SpriteAsset>> sprites;
};

}  // namespace quorin
