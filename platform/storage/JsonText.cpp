#include "platform/storage/JsonText.h"

namespace quorin {

namespace {

// Outside nlohmann's own error numbers (101..501), so that the reason reads as ours.
constexpr int kTooDeepId = 900;
const std::string kTooDeepMessage =
    "[json.exception.too_deep.900] lists and objects nested more than " + std::to_string(JsonText::kMaxDepth) + " deep";

}  // namespace

JsonText::TooDeep::TooDeep() : exception(kTooDeepId, kTooDeepMessage.c_str()) {}

nlohmann::json JsonText::Parse(std::string_view text, const nlohmann::json::parser_callback_t& inner) {
    using Event = nlohmann::json::parse_event_t;
    // The callback hears of each list or object as it opens, with the depth of the one that
    // holds it (0 for the outermost); stopping there leaves nothing deeper built.
    return nlohmann::json::parse(text, [&](int depth, Event event, nlohmann::json& parsed) {
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxDepth) throw TooDeep();
        return inner ? inner(depth, event, parsed) : true;
    });
}

bool JsonText::TryParse(std::string_view text, nlohmann::json& out, std::string& error) {
    try {
        out = Parse(text);
    } catch (const nlohmann::json::exception& failure) {
        error = failure.what();
        return false;
    }
    return true;
}

}  // namespace quorin
