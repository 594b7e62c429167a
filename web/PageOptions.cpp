/*
 * Turns the argument words into one PageOptions value, stopping at the first word it cannot use. A
 * single pass from left to right sets the flags directly and sends the word after --seed, --frames
 * or --level through TakeNumber, which checks its form and range. A failure leaves its reason in
 * the error text and returns no options, so a caller never gets a half-filled result.
 */
#include "web/PageOptions.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace quorin {
namespace {

// Reads the number that follows an option's word; false, with the reason, for anything but a
// whole number from `minimum` to the type's largest.
template <class Number>
bool TakeNumber(std::string_view text, Number minimum, const char* name, std::optional<Number>& value,
                std::string& error) {
    Number read{};
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), read);
    // Parsing stops at the first character that does not fit, so "12x" fails on the end check; "0"
    // for frames parses but is below the minimum of 1.
    if (result != std::errc{} || end != text.data() + text.size() || read < minimum) {
        error = std::string("the ") + name + " \"" + std::string(text) + "\" is not a whole number from " +
                std::to_string(minimum) + " to " + std::to_string(std::numeric_limits<Number>::max());
        return false;
    }
    value = read;
    return true;
}

}  // namespace

std::optional<PageOptions> PageOptions::Parse(int argc, char** argv, std::string& error) {
    PageOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const bool hasValue = i + 1 < argc;
        bool taken = true;
        if (word == "--autoplay") {
            options.autoplay = true;
        } else if (word == "--mute") {
            options.mute = true;
        } else if (word == "--stats") {
            options.stats = true;
        } else if (word == "--seed" && hasValue) {
            // Stepping i consumes the value, so "--seed --mute" is refused as a bad number and
            // never mutes.
            taken = TakeNumber<uint32_t>(argv[++i], 0, "seed", options.seed, error);
        } else if (word == "--frames" && hasValue) {
            taken = TakeNumber<int>(argv[++i], 1, "frames", options.frames, error);
        } else if (word == "--level" && hasValue) {
            // Reached only when the option is the last word.
            taken = TakeNumber<int>(argv[++i], 1, "level", options.level, error);
        } else if (word == "--seed" || word == "--frames" || word == "--level") {
            error = "the page's address gives " + std::string(word.substr(2)) + " no value";
            taken = false;
        } else {
            error = "the page's address asks for \"" + std::string(word) + "\", which the game does not know";
            taken = false;
        }
        if (!taken) return std::nullopt;
    }
    return options;
}

}  // namespace quorin
