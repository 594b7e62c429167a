#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/assets/Asset.h"
#include "platform/assets/Image.h"
#include "platform/assets/SpriteAsset.h"

namespace quorin::testing {

// The game's font as Debian installs it (the build copies the same file into the data folder).
inline const char* const kGameFont = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

// A sprite over a whole image of that size whose pixels `paint(x, y, rgba)` writes, for tests
// and benchmarks that draw real pixels. It belongs to the asset store, so a world reset frees it.
template <class Paint>
SpriteAsset* PaintedSprite(const std::string& name, int width, int height, Paint paint) {
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            paint(x, y, &image->rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]);
    }
    std::shared_ptr<const Image> shared = image;
    return AssetStore::Adopt(std::make_unique<SpriteAsset>(
        name, shared, PixelRect{0, 0, static_cast<float>(width), static_cast<float>(height)}));
}

}  // namespace quorin::testing
