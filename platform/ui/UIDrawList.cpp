/*
 * Turns the UI walk into a flat list of quads, adding a node's image before its text so that the
 * text lies on top. Fade alpha is multiplied into each colour, and items hidden by their clip are
 * dropped.
 */
#include "platform/ui/UIDrawList.h"

#include <cmath>

#include "platform/ui/UIWalk.h"

namespace quorin {

namespace {

// Gives the item its cut; false when the cut hides it whole.
bool SetClip(UIDrawList::Item& item, const UIWalk::Visit& visit) {
    item.clipped = visit.clip != nullptr;
    if (!visit.clip) return true;
    item.clip = *visit.clip;
    // This tests the quad's bounds, so a rotated quad may be kept although only its bounding box
    // meets the clip.
    const UIRect shown = ClipRect::Intersect(ClipRect::BoundsOf(item.quad), item.clip);
    return shown.width > 0 && shown.height > 0;
}

}  // namespace

void UIDrawList::Build() {
    items_.clear();
    UIWalk::Run([&](const UIWalk::Visit& visit) {
        if (visit.alpha <= 0) return;
        if (const ImageView* image = visit.parts.image) {
            float fill = image->ClampedFill();
            float alpha = image->colour.a * visit.alpha;
            if (fill > 0 && alpha > 0) {
                Item& item = items_.emplace_back();
                item.kind = Item::Kind::Image;
                item.node = &visit.node;
                UIRect filled = visit.rect;
                // Only the width shrinks, so the left edge stays: 200 wide at a fill of 0.25 draws
                // the left 50.
                filled.width *= fill;
                item.quad = WorldQuad::FromRect(visit.world, filled);
                item.spriteRight = fill;
                item.colour = image->colour;
                item.colour.a = alpha;
                item.sprite = image->sprite.get();
                // SetClip needs the finished quad, so the item is added first and removed again if
                // nothing shows.
                if (!SetClip(item, visit)) items_.pop_back();
            }
        }
        if (const TextLabel* text = visit.parts.text) {
            float alpha = text->colour.a * visit.alpha;
            if (!text->text.empty() && alpha > 0) {
                Item& item = items_.emplace_back();
                item.kind = Item::Kind::Text;
                item.node = &visit.node;
                item.quad = WorldQuad::FromRect(visit.world, visit.rect);
                item.colour = text->colour;
                item.colour.a = alpha;
                item.text = text;
                // The length of the (c, d) axis ignores rotation: (-1.2, 1.6) gives 2.
                item.fontScale = std::sqrt(visit.world.c * visit.world.c + visit.world.d * visit.world.d);
                if (!SetClip(item, visit)) items_.pop_back();
            }
        }
    });
}

}  // namespace quorin
