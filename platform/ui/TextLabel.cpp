/*
 * Translates the alignment names of scene data into Alignment values and registers the text
 * component's fields. AlignmentFromName is used twice there: the field's own check asks only
 * whether the name is known, and the finishing step stores the value.
 */
#include "platform/ui/TextLabel.h"

#include <array>
#include <utility>

#include "platform/runtime/ComponentRegistry.h"

namespace quorin {

bool TextLabel::AlignmentFromName(std::string_view name, Alignment& alignment) {
    // Built at compile time from views of string literals, so a lookup allocates nothing. Names
    // are compared exactly, so "Top" is not found. The array's size is spelled out and has to grow
    // with a new entry.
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
    // The caller's alignment is untouched here, so it keeps the value it had.
    return false;
}

QUORIN_REGISTER_COMPONENT(TextLabel, "text", 40,
                          .Field("text", &TextLabel::text)
                              .Field("fontSize", &TextLabel::fontSize)
                              .Field("colour", &TextLabel::colour)
                              .Field("alignment", ComponentRegistry::Kind::Text,
                                     [](const ComponentRegistry::Value& name) {
                                         // Filled in and thrown away: only the lookup's answer
                                         // counts here, and an empty string is returned for a
                                         // known name.
                                         TextLabel::Alignment alignment;
                                         return TextLabel::AlignmentFromName(std::get<std::string>(name), alignment)
                                                    ? std::string()
                                                    : "expected an alignment such as \"center\" or \"top-left\"";
                                     })
                              .Finish([](TextLabel& label, const ComponentRegistry::Values& data) {
                                  // Without the field the label keeps its default, Center.
                                  if (data.Has("alignment"))
                                      TextLabel::AlignmentFromName(data.Get("alignment", std::string()),
                                                                   label.alignment);
                              }));

}  // namespace quorin
