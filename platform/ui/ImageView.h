#pragma once

#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/Colour.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"

namespace quorin {

// A UI image: a sprite drawn over the node's rectangle, tinted, and drawn only up to its fill
// fraction from the left (a progress bar). No sprite draws the colour alone.
class ImageView final : public Component {
public:
    ImageView() = default;
    ImageView(const ImageView& other);
    ~ImageView() override;
    ImageView& operator=(const ImageView&) = delete;

    Handle<SpriteAsset> sprite;
    Colour colour;
    float fillFraction = 1;  // 0..1 of the width, from the left

    // Takes the pointer: presses over it go to the button it belongs to, or nowhere, but
    // never to a button below it (a panel's background keeps presses from the play area).
    bool BlocksPointer() const { return blocksPointer_; }
    void SetBlocksPointer(bool blocks);

    // The fill fraction held to 0..1.
    float ClampedFill() const { return fillFraction < 0 ? 0 : (fillFraction > 1 ? 1 : fillFraction); }
    // The sprite's size in canvas units: its pixel size over its pixels per unit, times the
    // canvas's reference pixels per unit (100 outside a canvas). (0, 0) without a sprite.
    Vec2 NativeSize() const;
    // Gives the node's rectangle the sprite's native size, its anchors joined at the lower
    // one. Adds a RectLayout to the node when it has none; nothing without a sprite.
    void SetNativeSize();

private:
    bool blocksPointer_ = false;
};

}  // namespace quorin
