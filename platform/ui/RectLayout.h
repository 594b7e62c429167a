#pragma once

#include <cstdint>

#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/WorldQuad.h"

namespace quorin {

class Canvas;
class SceneNode;

// The 2D rectangle of a UI node, laid out inside its parent's rectangle.
//
// Anchors (min and max, 0..1 of the parent's rectangle) mark the part of the parent the node
// hangs on; where they meet the node keeps its size, where they differ it stretches with the
// parent. The size delta is added to the anchors' span (so it is the size itself when the
// anchors meet). The pivot (0..1 of the node's own rectangle) is the node's origin: it is
// where the node's local position puts it, and what it rotates and scales about. The
// anchored position is the pivot's offset from the anchor point (the anchors' span sampled
// at the pivot).
//
// The node's local position is the one truth for where it is: the anchored position is
// read from it and written to it. Changing anchors, pivot or size here keeps the anchored
// positions of the node and of every laid-out node below it, as a designer expects.
//
// The parent's rectangle is the parent node's RectLayout; a node that carries a Canvas is
// laid out against the canvas rectangle; any other node is laid out against an empty
// rectangle at its parent's origin (its size is then its size delta).
class RectLayout final : public Component {
public:
    RectLayout() = default;
    // A copy works its parent's rectangle out afresh where it is placed.
    RectLayout(const RectLayout& other)
        : Component(other),
          anchorMin_(other.anchorMin_),
          anchorMax_(other.anchorMax_),
          pivot_(other.pivot_),
          sizeDelta_(other.sizeDelta_) {}

    Vec2 AnchorMin() const { return anchorMin_; }
    Vec2 AnchorMax() const { return anchorMax_; }
    Vec2 Pivot() const { return pivot_; }
    Vec2 SizeDelta() const { return sizeDelta_; }
    void SetAnchors(Vec2 min, Vec2 max);
    void SetAnchorMin(Vec2 min) { SetAnchors(min, anchorMax_); }
    void SetAnchorMax(Vec2 max) { SetAnchors(anchorMin_, max); }
    void SetPivot(Vec2 pivot);
    void SetSizeDelta(Vec2 sizeDelta);
    // Sets the size delta so that the rectangle has this size in the parent as it is now.
    void SetSize(Vec2 size);
    // Sets all four at once and moves nothing: the node and its children keep their local
    // positions (scene data places the node itself afterwards).
    void Configure(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 sizeDelta);

    // Covers the parent's rectangle, `inset` smaller in each dimension and centred in it.
    void FillParent(Vec2 inset = {0, 0});

    Vec2 AnchoredPosition() const;
    void SetAnchoredPosition(Vec2 position);
    // Moves the node up or down only: its anchored height becomes `y`, across it stays put.
    void SetAnchoredY(float y);

    // The node's rectangle in its own local units (around its pivot), computed from the
    // parent's rectangle as it is now.
    UIRect Rect() const { return RectIn(ParentRect()); }
    // The rectangle the node is laid out in, in the parent's local units. Kept from the last
    // call while no layout, canvas size or node of the graph has changed, so a key that moves
    // every frame reaches its strip's rectangle without looking for it.
    UIRect ParentRect() const;
    // The node's rectangle in canvas units, with every rotation and scale above applied.
    WorldQuad WorldCorners() const;
    bool ContainsCanvasPoint(Vec2 point) const { return WorldCorners().Contains(point); }

    // The same computations for walks that carry the parent's rectangle down.
    UIRect RectIn(const UIRect& parentRect) const;
    Vec2 AnchorPointIn(const UIRect& parentRect) const;

private:
    // Runs a change of the layout, keeping the anchored positions of the node and of every
    // laid-out node below it.
    template <class Change>
    void KeepingAnchoredPositions(Change&& change);
    // Moves the laid-out nodes below `node` with the rectangle they hang on.
    static void FollowParentRect(SceneNode& node, const UIRect& before, const UIRect& after);

    // What ParentRect found, and the state of the world it holds for: the graph's version,
    // the layouts' version, and the canvas at the top of the chain with its rectangle then.
    struct ParentRectCache {
        uint64_t structure = 0;
        uint64_t layouts = 0;
        const Canvas* canvas = nullptr;
        UIRect canvasRect;
        UIRect rect;
    };
    // Finds the parent's rectangle and the canvas it hangs from.
    UIRect FindParentRect(const Canvas*& canvas) const;
    // Every change of anchors, pivot or size anywhere moves this on.
    static inline uint64_t layoutsVersion_ = 1;

    mutable ParentRectCache parentRect_;
    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 sizeDelta_{100, 100};
};

}  // namespace quorin
