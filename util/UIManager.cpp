/*
 * Puts a sprite from a list on an image and, as a separate step, reshapes a node's collider to
 * match the sprite its image shows. UpdateUI picks through GetComSpriteForLevel and never touches
 * a collider. UpdateCollider reads the sprite back from the image, so a caller that wants the
 * shape to follow a new sprite calls it after UpdateUI.
 */
#include "util/UIManager.h"

#include <algorithm>
#include <typeinfo>

#include "core/App.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/BoxCollider2D.h"
#include "platform/ui/CircleCollider2D.h"
#include "platform/ui/Collider2D.h"
#include "platform/ui/PolygonCollider2D.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(UIManager);
QUORIN_APP_FIELD(UIManager);

SpriteAsset* UIManager::GetComSpriteForLevel(const std::vector<Handle<SpriteAsset>>& comSprites, int index) {
    if (comSprites.empty()) return nullptr;
    // With three sprites, index 2 gives the third, while 3 and -1 both give the first.
    const bool inRange = index >= 0 && static_cast<size_t>(index) < comSprites.size();
    return comSprites[inRange ? static_cast<size_t>(index) : 0].get();
}

void UIManager::UpdateUI(const std::vector<Handle<SpriteAsset>>& comSprites, Handle<ImageView> image, int index) {
    if (!image) return;
    SpriteAsset* sprite = GetComSpriteForLevel(comSprites, index);
    // A destroyed entry at a valid index also ends here; the fallback to the first sprite looks at
    // the index alone.
    if (!sprite) return;
    image->sprite = sprite;
    image->SetNativeSize();
}

void UIManager::UpdateCollider(Handle<RectLayout> rectTransform) {
    if (!rectTransform) return;
    SceneNode* node = rectTransform->Node();
    auto* collider = node->GetComponent<Collider2D>();
    auto* image = node->GetComponent<ImageView>();
    SpriteAsset* sprite = image ? image->sprite.get() : nullptr;
    if (!collider || !sprite) return;
    // No size follows from a sprite without a positive scale; an infinite or NaN shape would
    // be worse than the old one.
    if (!(sprite->pixelsPerUnit > 0)) return;
    // A rect 128 wide at 50 pixels per unit gives 128 / 50 * 100 = 256.
    const float width = sprite->rect.width / sprite->pixelsPerUnit * 100;
    const float height = sprite->rect.height / sprite->pixelsPerUnit * 100;

    const std::type_info& kind = typeid(*collider);
    if (kind == typeid(BoxCollider2D)) {
        static_cast<BoxCollider2D*>(collider)->size = {width, height};
    } else if (kind == typeid(CircleCollider2D)) {
        // Half the longer side: a 200 by 100 sprite gets radius 100.
        static_cast<CircleCollider2D*>(collider)->radius = 0.5f * std::max(width, height);
    } else if (kind == typeid(PolygonCollider2D)) {
        auto& paths = static_cast<PolygonCollider2D*>(collider)->paths;
        if (paths.empty()) paths.emplace_back();
        // The corners follow the outline in order, so the edges don't cross. Later paths stay as
        // they are.
        paths[0] = {
            {-width / 2, -height / 2}, {-width / 2, height / 2}, {width / 2, height / 2}, {width / 2, -height / 2}};
    }
}

}  // namespace quorin
