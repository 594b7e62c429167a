#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quorin {

// The one way the game reads JSON from outside (preferences, settings, records, manifests,
// scenes and templates). Two costs are kept in proportion to the text:
// - nesting: the builder keeps a frame for every open list and object, and readers walk the
//   tree recursively, so a file of "[[[[..." would cost memory and stack in proportion to its
//   size: nesting deeper than kMaxDepth is refused as soon as it is seen, before the deep
//   part is built;
// - time: the tree is built by our own event handler in one pass. (nlohmann's filtering
//   parser, the one a parse callback selects, looks through the whole enclosing list each
//   time an object closes, so a list of a million "{}" took minutes.)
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

    // Hears every event as the text is read, in order: `depth` is the number of lists and
    // objects open around the event (0 for the outermost's start), `parsed` the key for a
    // key, the value for a value, the finished list or object for an end, and null for a start.
    using Observer = std::function<void(int depth, nlohmann::json::parse_event_t event, const nlohmann::json& parsed)>;

    // As nlohmann::json::parse(text): throws json::parse_error on malformed text and TooDeep
    // past kMaxDepth. A key given twice in one object keeps its last value.
    static nlohmann::json Parse(std::string_view text, const Observer& observer = nullptr);
    // The same without exceptions: false and the parser's reason.
    static bool TryParse(std::string_view text, nlohmann::json& out, std::string& error);
};

}  // namespace quorin
