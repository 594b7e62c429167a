#pragma once

#include <vector>

#include "platform/ui/Collider2D.h"

namespace quorin {

// A 2D polygon collider: one or more closed paths of points.
class PolygonCollider2D : public Collider2D {
public:
    PolygonCollider2D() = default;
    PolygonCollider2D(const PolygonCollider2D&) = default;

    std::vector<std::vector<Vec2>> paths;
};

}  // namespace quorin
