#pragma once

#include "platform/runtime/Component.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/WorldQuad.h"

namespace quorin {

// Shows the children of its node only inside the node's rectangle: what lies outside is
// neither drawn nor pressed. The node itself is drawn whole. The cut is the rectangle's
// upright bounds on the canvas (a turned node cuts by the box around it), and cuts inside cuts
// keep what both let through. Scene data: "clip": {}.
class ClipRect : public Component {
public:
    ClipRect() = default;
    ClipRect(const ClipRect&) = default;

    // The upright box around a quad, in its units.
    static UIRect BoundsOf(const WorldQuad& quad);
    // The part both rectangles share; an empty rectangle (no width or height) when none.
    static UIRect Intersect(const UIRect& a, const UIRect& b);
    // Edges included.
    static bool Holds(const UIRect& rect, Vec2 point) {
        return point.x >= rect.XMin() && point.x <= rect.XMax() && point.y >= rect.YMin() && point.y <= rect.YMax();
    }
};

}  // namespace quorin
