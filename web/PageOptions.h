#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorin {

// What the page's address asks of the run, as page.js hands it over in the launcher's words:
// ?autoplay=1 is --autoplay (the bot plays, as fast as it can, and the run ends with the
// launcher's summary line), seed=N --seed N, frames=N --frames N, mute=1 --mute, stats=1 --stats
// (the stats overlay shown from the start), level=N --level N (play starts at level N rather
// than the first, as the benchmarks measure a level). Anything else the address carries is no business of
// the game and never reaches it.
struct PageOptions {
    bool autoplay = false;
    bool mute = false;
    bool stats = false;
    std::optional<uint32_t> seed;
    std::optional<int> frames;
    std::optional<int> level;

    // Nothing, with the reason, for a word or a number the game cannot use.
    static std::optional<PageOptions> Parse(int argc, char** argv, std::string& error);
};

}  // namespace quorin
