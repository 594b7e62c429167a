#include "platform/ui/TextLabel.h"

#include <array>
#include <utility>

namespace quorin {

bool TextLabel::AlignmentFromName(std::string_view name, Alignment& alignment) {
    static constexpr std::array<std::pair<std::string_view, Alignment>, 9> kNames{{
        {"top-left", Alignment::TopLeft},
        {"top", Alignment::Top},
        {"top-right", Alignment::TopRight},
        {"left", Alignment::Left},
        {"center", Alignment::Center},
        {"right", Alignment::Right},
        {"bottom-left", Alignment::BottomLeft},
        {"bottom", Alignment::Bottom},
        {"bottom-right", Alignment::BottomRight},
    }};
    for (const auto& [each, value] : kNames) {
        if (each == name) {
            alignment = value;
            return true;
        }
    }
    return false;
}

}  // namespace quorin
