#include "web/PageOptions.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace quorin {
namespace {

template <class Number>
bool ReadNumber(std::string_view text, Number minimum, Number& value) {
    Number read{};
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), read);
    if (result != std::errc{} || end != text.data() + text.size() || read < minimum) return false;
    value = read;
    return true;
}

}  // namespace

std::optional<PageOptions> PageOptions::Parse(int argc, char** argv, std::string& error) {
    PageOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const bool hasValue = i + 1 < argc;
        if (word == "--autoplay") {
            options.autoplay = true;
        } else if (word == "--mute") {
            options.mute = true;
        } else if (word == "--stats") {
            options.stats = true;
        } else if (word == "--seed" && hasValue) {
            uint32_t seed = 0;
            if (!ReadNumber<uint32_t>(argv[++i], 0, seed)) {
                error = "the seed \"" + std::string(argv[i]) + "\" is not a whole number from 0 to 4294967295";
                return std::nullopt;
            }
            options.seed = seed;
        } else if (word == "--level" && hasValue) {
            int level = 0;
            if (!ReadNumber<int>(argv[++i], 1, level)) {
                error = "the level \"" + std::string(argv[i]) + "\" is not a whole number from 1 on";
                return std::nullopt;
            }
            options.level = level;
        } else if (word == "--frames" && hasValue) {
            int frames = 0;
            if (!ReadNumber<int>(argv[++i], 1, frames)) {
                error = "the frames \"" + std::string(argv[i]) + "\" are not a whole number from 1 to " +
                        std::to_string(std::numeric_limits<int>::max());
                return std::nullopt;
            }
            options.frames = frames;
        } else {
            error = "the page's address asks for \"" + std::string(word) + "\", which the game does not know";
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace quorin
