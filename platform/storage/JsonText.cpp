#include "platform/storage/JsonText.h"

#include <vector>

namespace quorin {

namespace {

using json = nlohmann::json;
using Event = json::parse_event_t;

// Outside nlohmann's own error numbers (101..501), so that the reason reads as ours.
constexpr int kTooDeepId = 900;
const std::string kTooDeepMessage =
    "[json.exception.too_deep.900] lists and objects nested more than " + std::to_string(JsonText::kMaxDepth) + " deep";

// Builds the tree from the parser's events: each value goes straight into the list or the
// object slot open at the top of the stack, so every event costs the same however many came
// before it.
class TreeBuilder {
public:
    TreeBuilder(json& root, const JsonText::Observer& observer) : root_(root), observer_(observer) {}

    bool null() { return Value(nullptr); }
    bool boolean(bool value) { return Value(value); }
    bool number_integer(json::number_integer_t value) { return Value(value); }
    bool number_unsigned(json::number_unsigned_t value) { return Value(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return Value(value); }
    bool string(json::string_t& value) { return Value(std::move(value)); }
    bool binary(json::binary_t& value) { return Value(json::binary(std::move(value))); }

    bool start_object(std::size_t) { return Open(json::value_t::object, Event::object_start); }
    bool start_array(std::size_t) { return Open(json::value_t::array, Event::array_start); }
    bool key(json::string_t& name) {
        slot_ = &(*open_.back())[name];
        if (observer_) observer_(Depth(), Event::key, json(name));
        return true;
    }
    bool end_object() { return Close(Event::object_end); }
    bool end_array() { return Close(Event::array_end); }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& failure) {
        throw failure;
    }

private:
    int Depth() const { return static_cast<int>(open_.size()); }

    // Where the next value goes: the root, the end of the open list, or the slot of the
    // object's last key.
    json* Place(json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& holder = *open_.back();
        if (holder.is_array()) {
            holder.push_back(std::move(value));
            return &holder.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }
    bool Value(json&& value) {
        const json* placed = Place(std::move(value));
        if (observer_) observer_(Depth(), Event::value, *placed);
        return true;
    }
    bool Open(json::value_t kind, Event event) {
        // The depth of the one that holds it, the outermost at 0: stopping here leaves
        // nothing deeper built.
        if (Depth() >= JsonText::kMaxDepth) throw JsonText::TooDeep();
        if (observer_) observer_(Depth(), event, json());
        open_.push_back(Place(json(kind)));
        return true;
    }
    bool Close(Event event) {
        const json* closed = open_.back();
        open_.pop_back();
        if (observer_) observer_(Depth(), event, *closed);
        return true;
    }

    json& root_;
    const JsonText::Observer& observer_;
    std::vector<json*> open_;
    json* slot_ = nullptr;
};

}  // namespace

JsonText::TooDeep::TooDeep() : exception(kTooDeepId, kTooDeepMessage.c_str()) {}

json JsonText::Parse(std::string_view text, const Observer& observer) {
    json root;
    TreeBuilder builder(root, observer);
    json::sax_parse(text, &builder);
    return root;
}

bool JsonText::TryParse(std::string_view text, json& out, std::string& error) {
    try {
        out = Parse(text);
    } catch (const json::exception& failure) {
        error = failure.what();
        return false;
    }
    return true;
}

}  // namespace quorin
