#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/Colour.h"
#include "platform/runtime/Component.h"

namespace quorin {

// A UI text: a line (or lines) drawn inside the node's rectangle at a size and alignment.
class TextLabel final : public Component {
public:
    enum class Alignment { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

    TextLabel() = default;
    TextLabel(const TextLabel&) = default;

    std::string text;
    float fontSize = 32;  // canvas units from baseline to baseline
    Colour colour;
    Alignment alignment = Alignment::Center;

    // "top-left", "top", "top-right", "left", "center", "right", "bottom-left", "bottom",
    // "bottom-right", as scene data writes them; false for another name.
    static bool AlignmentFromName(std::string_view name, Alignment& alignment);
};

}  // namespace quorin
