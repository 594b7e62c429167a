#pragma once

#include "platform/ui/Collider2D.h"

namespace quorin {

// A 2D circle collider.
class CircleCollider2D : public Collider2D {
public:
    CircleCollider2D() = default;
    CircleCollider2D(const CircleCollider2D&) = default;

    float radius = 0.5f;
};

}  // namespace quorin
