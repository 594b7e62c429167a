#pragma once

#include <vector>

#include "platform/runtime/Colour.h"
#include "platform/runtime/Math.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/WorldQuad.h"

namespace quorin {

class SceneNode;
class SpriteAsset;
class TextLabel;

// What the UI shows, as quads in canvas units in drawing order (back to front), for any
// renderer to draw: the window's, or an offscreen one for screenshots. The order is the hit
// test's (UIWalk), so what is drawn on top is what a press reaches. The pointers inside are
// valid until the scene changes; a renderer builds the list and draws it in the same stage.
class UIDrawList {
public:
    struct Item {
        enum class Kind { Image, Text };
        Kind kind = Kind::Image;
        const SceneNode* node = nullptr;
        // The part to draw, corners as WorldQuad gives them: for an image filled part way, the
        // filled part only.
        WorldQuad quad;
        // How far across the sprite the quad reaches, from its left edge: the fill fraction.
        float spriteRight = 1;
        Colour colour;                        // alpha multiplied by the fade groups above
        const SpriteAsset* sprite = nullptr;  // images; nullptr draws the colour alone
        const TextLabel* text = nullptr;      // texts: words, size and alignment
        float fontScale = 1;                  // canvas units per local unit up the node, for the font size
        bool clipped = false;                 // drawn only inside `clip` (canvas units)
        UIRect clip;
    };

    // Rebuilds the list from the loaded scenes. Invisible things (alpha 0, no fill, no words)
    // are left out. The buffer keeps its capacity, so a steady screen allocates nothing.
    void Build();
    const std::vector<Item>& Items() const { return items_; }

private:
    std::vector<Item> items_;
};

}  // namespace quorin
