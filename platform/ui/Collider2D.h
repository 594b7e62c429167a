#pragma once

#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"

namespace quorin {

// The base of the 2D collider shapes: data only (the game fits them to sprites; nothing
// simulates them). The shape is centred on the node's origin moved by the offset, in the
// node's local units.
class Collider2D : public Component {
public:
    Vec2 offset;

protected:
    Collider2D() = default;
    Collider2D(const Collider2D&) = default;
};

}  // namespace quorin
