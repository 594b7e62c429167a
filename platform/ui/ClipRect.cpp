/*
 * Supplies the rectangle arithmetic for clipping and registers the component, which has no data
 * fields of its own.
 */
#include "platform/ui/ClipRect.h"

#include <algorithm>

#include "platform/runtime/ComponentRegistry.h"

namespace quorin {

UIRect ClipRect::BoundsOf(const WorldQuad& quad) {
    float xMin = quad.corners[0].x;
    float xMax = xMin;
    float yMin = quad.corners[0].y;
    float yMax = yMin;
    for (const Vec2& corner : quad.corners) {
        xMin = std::min(xMin, corner.x);
        xMax = std::max(xMax, corner.x);
        yMin = std::min(yMin, corner.y);
        yMax = std::max(yMax, corner.y);
    }
    return {xMin, yMin, xMax - xMin, yMax - yMin};
}

UIRect ClipRect::Intersect(const UIRect& a, const UIRect& b) {
    const float xMin = std::max(a.XMin(), b.XMin());
    const float yMin = std::max(a.YMin(), b.YMin());
    const float xMax = std::min(a.XMax(), b.XMax());
    const float yMax = std::min(a.YMax(), b.YMax());
    // Rectangles that only touch count as disjoint: x spans 0..10 and 10..20 give xMin = xMax =
    // 10, so the result has zero size, and a real gap never yields a negative one.
    if (xMax <= xMin || yMax <= yMin) return {xMin, yMin, 0, 0};
    return {xMin, yMin, xMax - xMin, yMax - yMin};
}

QUORIN_REGISTER_COMPONENT(ClipRect, "clip", 60, );

}  // namespace quorin
