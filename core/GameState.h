#pragma once

#include <cstdint>

namespace quorin {

// The state of the running game.
enum class GameState : int32_t {
    Normal = 0,
};

}  // namespace quorin
