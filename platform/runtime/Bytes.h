#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorin {

// Raw file and transfer contents, as archives, decoders, ciphers and the HTTP client pass them.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace quorin
