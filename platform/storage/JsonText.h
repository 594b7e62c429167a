#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quorin {

// The one way the game reads JSON from outside (preferences, settings, records, manifests,
// scenes and templates). The parser keeps a frame for every open list and object, and
// readers walk the tree recursively, so a file of "[[[[..." would cost memory and stack in
// proportion to its size: nesting deeper than kMaxDepth is refused as soon as it is seen,
// before the deep part is built.
class JsonText {
public:
    // Lists and objects inside one another, the outermost counting as 1. The deepest real
    // data is a scene: two levels per nested node (the node and its "children" list) for at
    // most 100 nodes, plus a few for the parts of the deepest one.
    static constexpr int kMaxDepth = 256;

    // Thrown for too deep a text; a json::exception, so readers that catch the parser's
    // errors catch this one too.
    class TooDeep : public nlohmann::json::exception {
    public:
        TooDeep();
    };

    // As nlohmann::json::parse(text, inner): throws json::parse_error on malformed text and
    // TooDeep past kMaxDepth. `inner` (may be empty) sees every event, as the parser's own
    // callback would.
    static nlohmann::json Parse(std::string_view text, const nlohmann::json::parser_callback_t& inner = nullptr);
    // The same without exceptions: false and the parser's reason.
    static bool TryParse(std::string_view text, nlohmann::json& out, std::string& error);
};

}  // namespace quorin
