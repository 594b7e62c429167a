#pragma once

#include <vector>

#include "core/Singleton.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/Object.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"

namespace quorin {

// Two small services for UI nodes: showing the sprite at a position of a sprite list (the
// falling keys show their direction this way), and fitting a node's 2D collider to the sprite
// its image shows. Keeps no state.
class UIManager : public Singleton<UIManager> {
public:
    // The sprite at `index`; the first sprite when the index is out of range; nothing for an
    // empty list. A destroyed sprite reads as nothing.
    SpriteAsset* GetComSpriteForLevel(const std::vector<Handle<SpriteAsset>>& comSprites, int index);
    // Shows the chosen sprite on `image` at the sprite's native size. Without a sprite to show
    // the image keeps what it showed.
    void UpdateUI(const std::vector<Handle<SpriteAsset>>& comSprites, Handle<ImageView> image, int index);
    // Sizes the node's first 2D collider (box, circle or polygon, by exact kind) to the sprite
    // of the node's image, in units of 100 per sprite unit. The collider's offset stays, so the
    // shape stays centred where it was; other kinds, and nodes without an image, a sprite or a
    // collider, are left alone.
    void UpdateCollider(Handle<RectLayout> rectTransform);
};

}  // namespace quorin
