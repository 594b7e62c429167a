/*
 * Keeps an image's pointer blocking in step with the PressTakers list and works out its native
 * size from the sprite and canvas. Copying, destruction and scene data all change blocking through
 * SetBlocksPointer, so flag and list agree.
 */
#include "platform/ui/ImageView.h"

#include "platform/runtime/ComponentRegistry.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PressTakers.h"
#include "platform/ui/RectLayout.h"

namespace quorin {

ImageView::ImageView(const ImageView& other)
    : Component(other), sprite(other.sprite), colour(other.colour), fillFraction(other.fillFraction) {
    // The new image's flag starts false, so the setter sees a change and lists this copy; copying
    // the flag itself would leave it unlisted.
    SetBlocksPointer(other.blocksPointer_);
}

ImageView::~ImageView() { SetBlocksPointer(false); }

void ImageView::SetBlocksPointer(bool blocks) {
    // Without this, setting true twice would list the image twice, and the single Remove at
    // destruction would leave a dangling pointer.
    if (blocks == blocksPointer_) return;
    blocksPointer_ = blocks;
    if (blocks) {
        PressTakers::Add(*this);
    } else {
        PressTakers::Remove(*this);
    }
}

Vec2 ImageView::NativeSize() const {
    SpriteAsset* shown = sprite.get();
    if (!shown || shown->pixelsPerUnit <= 0) return {};
    const Canvas* canvas = Node() ? Canvas::Above(*Node()) : nullptr;
    float unitsPerSpriteUnit = canvas ? canvas->referencePixelsPerUnit : 100;
    // A sprite 200 pixels wide at 50 pixels per unit is 4 units, so 400 canvas units at a
    // reference value of 100.
    return {shown->rect.width / shown->pixelsPerUnit * unitsPerSpriteUnit,
            shown->rect.height / shown->pixelsPerUnit * unitsPerSpriteUnit};
}

void ImageView::SetNativeSize() {
    SceneNode* node = Node();
    if (!node || !sprite) return;
    auto* layout = node->GetComponent<RectLayout>();
    if (!layout) layout = node->AddComponent<RectLayout>();
    layout->SetAnchors(layout->AnchorMin(), layout->AnchorMin());
    layout->SetSizeDelta(NativeSize());
}

QUORIN_REGISTER_COMPONENT(
    ImageView, "image", 30,
    .Field("sprite", &ImageView::sprite)
        .Field("colour", &ImageView::colour)
        .Field("fillFraction", &ImageView::fillFraction)
        .Field("blocksPointer", ComponentRegistry::Kind::Bool)
        .Field("nativeSize", ComponentRegistry::Kind::Bool)
        .Check([](const ComponentRegistry::Values& data) -> std::optional<ComponentRegistry::Refusal> {
            if (data.Get("nativeSize", false) && !data.Get("sprite", Handle<SpriteAsset>()))
                return ComponentRegistry::Refusal{"image.nativeSize", "a native size needs a sprite"};
            return std::nullopt;
        })
        .Finish([](ImageView& image, const ComponentRegistry::Values& data) {
            // Goes through the setter rather than a plain field because the list must change with
            // the flag.
            image.SetBlocksPointer(data.Get("blocksPointer", false));
            if (data.Get("nativeSize", false)) image.SetNativeSize();
        }));

}  // namespace quorin
