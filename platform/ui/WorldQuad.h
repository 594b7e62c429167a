#pragma once

#include "platform/runtime/Math.h"
#include "platform/ui/UIRect.h"

namespace quorin {

// A node's rectangle placed in canvas units, with the node's rotation and scale applied. The
// corners come in the order of the local rectangle's lower-left, upper-left, upper-right and
// lower-right corners, so a mirrored node (negative x scale) has its "left" corners on the
// right: a renderer that maps texture corners to these draws the sprite mirrored.
struct WorldQuad {
    Vec2 corners[4];

    static WorldQuad FromRect(const Affine2& world, const UIRect& rect) {
        auto place = [&](float x, float y) {
            Vec3 placed = world.Apply({x, y, 0});
            return Vec2{placed.x, placed.y};
        };
        return {{place(rect.XMin(), rect.YMin()), place(rect.XMin(), rect.YMax()), place(rect.XMax(), rect.YMax()),
                 place(rect.XMax(), rect.YMin())}};
    }

    // Edges included; works for either winding. An empty quad contains nothing.
    bool Contains(Vec2 point) const {
        bool anyPositive = false;
        bool anyNegative = false;
        for (int i = 0; i < 4; ++i) {
            Vec2 from = corners[i];
            Vec2 to = corners[(i + 1) % 4];
            float cross = (to.x - from.x) * (point.y - from.y) - (to.y - from.y) * (point.x - from.x);
            anyPositive = anyPositive || cross > 0;
            anyNegative = anyNegative || cross < 0;
        }
        if (anyPositive && anyNegative) return false;
        return Area() != 0;
    }

    float Area() const {
        float twice = 0;
        for (int i = 0; i < 4; ++i) {
            Vec2 from = corners[i];
            Vec2 to = corners[(i + 1) % 4];
            twice += from.x * to.y - to.x * from.y;
        }
        return twice * 0.5f;
    }
};

}  // namespace quorin
