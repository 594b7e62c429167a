#pragma once

#include <iterator>
#include <ranges>
#include <utility>

#include "platform/runtime/Random.h"

namespace quorin {

// Operations on any list of the game's: a std::vector of any element type (move-only ones
// too), a std::array, a std::deque, a span over part of a list.
class ListExtensions {
public:
    // Shuffles in place with the game's random numbers (Random), Fisher–Yates from the end:
    // for i from the last index down to 1, the element at i changes places with the one at
    // j = Random::Range(0, i + 1). A list of n elements takes n - 1 draws, so a seed replays
    // the same order; lists of 0 or 1 elements take none and stay as they are. Random draws
    // are ints, so a list holds at most INT_MAX elements.
    template <std::ranges::random_access_range List>
    requires std::ranges::sized_range<List> && std::indirectly_swappable<std::ranges::iterator_t<List>>
    static void Shuffle(List&& list) {
        const auto first = std::ranges::begin(list);
        const auto count = static_cast<int>(std::ranges::size(list));
        for (int i = count - 1; i > 0; --i) {
            const int j = Random::Range(0, i + 1);
            std::ranges::iter_swap(first + i, first + j);
        }
    }
};

}  // namespace quorin
