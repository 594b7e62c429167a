#pragma once

#include "platform/ui/Collider2D.h"

namespace quorin {

// A 2D box collider: width and height around the centre.
class BoxCollider2D : public Collider2D {
public:
    BoxCollider2D() = default;
    BoxCollider2D(const BoxCollider2D&) = default;

    Vec2 size{1, 1};
};

}  // namespace quorin
