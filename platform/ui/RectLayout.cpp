/*
 * Works out a UI node's rectangle from its anchors, pivot and size delta, and converts between
 * local and anchored positions. ParentRect asks the parent's layout, which asks its own parent in
 * turn, until a canvas or an empty rectangle ends the chain; each layout caches its answer. The
 * anchor, pivot and size setters run through KeepingAnchoredPositions, which rewrites local
 * positions, while Configure moves nothing. Both raise one shared counter that makes every
 * layout's cache stale.
 */
#include "platform/ui/RectLayout.h"

#include "platform/runtime/ComponentRegistry.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Canvas.h"

namespace quorin {

UIRect RectLayout::RectIn(const UIRect& parentRect) const {
    // With a parent 400 wide, anchors at 0.25 and 0.75 and a size delta of 20, the width is 400 *
    // 0.5 + 20 = 220.
    float width = parentRect.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x;
    float height = parentRect.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y;
    return {-pivot_.x * width, -pivot_.y * height, width, height};
}

Vec2 RectLayout::AnchorPointIn(const UIRect& parentRect) const {
    float x = anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x;
    float y = anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y;
    return {parentRect.x + parentRect.width * x, parentRect.y + parentRect.height * y};
}

UIRect RectLayout::ParentRect() const {
    ParentRectCache& cache = parentRect_;
    const uint64_t structure = SceneNode::StructureVersion();
    // A new cache cannot match, since its layouts field is 0 and the counter starts at 1. The
    // versions are tested before the stored canvas pointer is followed, and the canvas rectangle
    // is compared by value because layoutsVersion_ does not count its changes.
    if (cache.structure == structure && cache.layouts == layoutsVersion_ &&
        (!cache.canvas || cache.canvas->CanvasRect() == cache.canvasRect))
        return cache.rect;
    const Canvas* canvas = nullptr;
    const UIRect rect = FindParentRect(canvas);
    cache = {structure, layoutsVersion_, canvas, canvas ? canvas->CanvasRect() : UIRect{}, rect};
    return rect;
}

UIRect RectLayout::FindParentRect(const Canvas*& canvas) const {
    SceneNode* node = Node();
    if (!node) return {};
    // Only the direct parent is asked, and its layout wins over a Canvas on this node.
    if (SceneNode* parent = node->Parent()) {
        if (auto* parentLayout = parent->GetComponent<RectLayout>()) {
            const UIRect rect = parentLayout->Rect();
            canvas = parentLayout->parentRect_.canvas;  // refreshed by the call above
            return rect;
        }
    }
    if (auto* own = node->GetComponent<Canvas>()) {
        canvas = own;
        return own->CanvasRect();
    }
    return {};
}

Vec2 RectLayout::AnchoredPosition() const {
    SceneNode* node = Node();
    if (!node) return {};
    Vec3 local = node->LocalPosition();
    return Vec2{local.x, local.y} - AnchorPointIn(ParentRect());
}

void RectLayout::SetAnchoredPosition(Vec2 position) {
    SceneNode* node = Node();
    if (!node) return;
    Vec2 local = AnchorPointIn(ParentRect()) + position;
    node->SetLocalPosition({local.x, local.y, node->LocalPosition().z});
}

void RectLayout::SetAnchoredY(float y) {
    SceneNode* node = Node();
    if (!node) return;
    const Vec3 local = node->LocalPosition();
    node->SetLocalPosition({local.x, AnchorPointIn(ParentRect()).y + y, local.z});
}

WorldQuad RectLayout::WorldCorners() const {
    SceneNode* node = Node();
    return WorldQuad::FromRect(node ? node->WorldMatrix() : Affine2{}, Rect());
}

template <class Change>
void RectLayout::KeepingAnchoredPositions(Change&& change) {
    SceneNode* node = Node();
    if (!node) {
        change();
        ++layoutsVersion_;
        return;
    }
    // Both values must be read before the change, because they depend on the anchors, pivot and
    // size it overwrites.
    Vec2 anchored = AnchoredPosition();
    UIRect before = Rect();
    change();
    ++layoutsVersion_;
    UIRect after = Rect();
    SetAnchoredPosition(anchored);
    // Children hang on this local rectangle alone, so if it is equal their local positions still
    // hold.
    if (before == after) return;
    FollowParentRect(*node, before, after);
}

void RectLayout::FollowParentRect(SceneNode& node, const UIRect& before, const UIRect& after) {
    // A child's anchor point moves with this rectangle; its local position follows it. A
    // stretched child's own rectangle changes too, and its children follow that in turn.
    for (size_t i = 0; i < node.ChildCount(); ++i) {
        SceneNode* child = node.Child(i);
        auto* childLayout = child->GetComponent<RectLayout>();
        // Nodes below a child without a layout do not hang on this rectangle, so the whole branch
        // is left alone.
        if (!childLayout) continue;
        // If the parent goes from x -50..50 to -100..100, a child anchored at 1 has its anchor
        // point move from 50 to 100, so it shifts by 50.
        Vec2 shift = childLayout->AnchorPointIn(after) - childLayout->AnchorPointIn(before);
        Vec3 local = child->LocalPosition();
        child->SetLocalPosition({local.x + shift.x, local.y + shift.y, local.z});
        UIRect childBefore = childLayout->RectIn(before);
        UIRect childAfter = childLayout->RectIn(after);
        // A child whose anchors meet keeps its rectangle, which ends the descent there.
        if (!(childBefore == childAfter)) FollowParentRect(*child, childBefore, childAfter);
    }
}

void RectLayout::SetAnchors(Vec2 min, Vec2 max) {
    KeepingAnchoredPositions([&] {
        anchorMin_ = min;
        anchorMax_ = max;
    });
}

void RectLayout::SetPivot(Vec2 pivot) {
    KeepingAnchoredPositions([&] { pivot_ = pivot; });
}

void RectLayout::SetSizeDelta(Vec2 sizeDelta) {
    KeepingAnchoredPositions([&] { sizeDelta_ = sizeDelta; });
}

void RectLayout::FillParent(Vec2 inset) {
    SetAnchors({0, 0}, {1, 1});
    SetSizeDelta({-inset.x, -inset.y});
    // The two setters above preserve the old anchored position, so it has to be cleared
    // separately.
    SetAnchoredPosition({0, 0});
}

void RectLayout::Configure(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 sizeDelta) {
    anchorMin_ = anchorMin;
    anchorMax_ = anchorMax;
    pivot_ = pivot;
    sizeDelta_ = sizeDelta;
    // Without this, layouts below would go on using rectangles cached from the old values.
    ++layoutsVersion_;
}

void RectLayout::SetSize(Vec2 size) {
    UIRect parent = ParentRect();
    // Solves RectIn for the size delta: for a width of 250 in a parent 400 wide with anchors at
    // 0.25 and 0.75, it is 250 - 200 = 50.
    SetSizeDelta({size.x - parent.width * (anchorMax_.x - anchorMin_.x),
                  size.y - parent.height * (anchorMax_.y - anchorMin_.y)});
}

// The node is placed by its "position" (kept as its local position) or else by the anchored
// position, (0, 0) when left out; giving both would leave one of them unused.
QUORIN_REGISTER_COMPONENT(
    RectLayout, "layout", 20,
    .Field("anchorMin", ComponentRegistry::Kind::Vector2)
        .Field("anchorMax", ComponentRegistry::Kind::Vector2)
        .Field("pivot", ComponentRegistry::Kind::Vector2)
        .Field("sizeDelta", ComponentRegistry::Kind::Vector2)
        .Field("anchoredPosition", ComponentRegistry::Kind::Vector2)
        .Check([](const ComponentRegistry::Values& data) -> std::optional<ComponentRegistry::Refusal> {
            if (data.NodeGives("position") && data.Has("anchoredPosition"))
                return ComponentRegistry::Refusal{"position",
                                                  "give either position or layout.anchoredPosition, not both"};
            return std::nullopt;
        })
        .Finish([](RectLayout& layout, const ComponentRegistry::Values& data) {
            // Configure comes first because SetAnchoredPosition below samples the anchors and
            // pivot it sets.
            layout.Configure(data.Get("anchorMin", Vec2{0.5f, 0.5f}), data.Get("anchorMax", Vec2{0.5f, 0.5f}),
                             data.Get("pivot", Vec2{0.5f, 0.5f}), data.Get("sizeDelta", Vec2{100, 100}));
            if (!data.NodeGives("position")) layout.SetAnchoredPosition(data.Get("anchoredPosition", Vec2{}));
        }));

}  // namespace quorin
