#pragma once

#include <memory>

#include "platform/assets/Asset.h"
#include "platform/assets/Image.h"

namespace quorin {

// A rectangle of pixels in an image; x and y from the image's top-left corner.
struct PixelRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// An image asset: a rectangle of a texture, how many pixels make one unit, and its pivot
// (0..1 in each direction, from the bottom-left; the centre by default).
class SpriteAsset : public Asset {
public:
    SpriteAsset(std::string name, std::shared_ptr<const Image> image, PixelRect pixels, float pixelsPerSpriteUnit = 100)
        : Asset(std::move(name)), texture(std::move(image)), rect(pixels), pixelsPerUnit(pixelsPerSpriteUnit) {}
    static constexpr AssetKind kKind = AssetKind::Sprite;
    AssetKind Kind() const override { return kKind; }

    std::shared_ptr<const Image> texture;
    PixelRect rect;
    float pixelsPerUnit = 100;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
};

}  // namespace quorin
