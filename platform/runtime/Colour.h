#pragma once

namespace quorin {

// A colour with alpha, each part from 0 to 1, not premultiplied.
struct Colour {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
    constexpr bool operator==(const Colour&) const = default;
};

}  // namespace quorin
