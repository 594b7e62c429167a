#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/AssetSource.h"
#include "platform/assets/SpriteAsset.h"

namespace quorin::testing {

// A table of sprites by name for scene and template data in tests; the sprites have no
// pixels, only a size. They belong to the asset store, so a world reset frees them.
class TestSprites : public AssetSource {
public:
    SpriteAsset* Add(const std::string& name, float width, float height, float pixelsPerUnit = 100) {
        auto* sprite = AssetStore::Adopt(
            std::make_unique<SpriteAsset>(name, nullptr, PixelRect{0, 0, width, height}, pixelsPerUnit));
        sprites_[name] = sprite;
        return sprite;
    }
    SpriteAsset* FindSprite(std::string_view name) override {
        auto found = sprites_.find(name);
        return found == sprites_.end() ? nullptr : found->second.get();
    }

private:
    std::map<std::string, Handle<SpriteAsset>, std::less<>> sprites_;
};

}  // namespace quorin::testing
