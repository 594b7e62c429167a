#pragma once

namespace quorin {

// An axis-aligned rectangle in some node's local UI units: (x, y) is its lower-left corner.
struct UIRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    constexpr float XMin() const { return x; }
    constexpr float XMax() const { return x + width; }
    constexpr float YMin() const { return y; }
    constexpr float YMax() const { return y + height; }
    constexpr bool operator==(const UIRect&) const = default;
};

}  // namespace quorin
