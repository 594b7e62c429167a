#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/runtime/Bytes.h"

namespace quorin {

// Reads a whole file at once, as the stores do. A file larger than `maxBytes` is refused
// rather than read, so a damaged or foreign file cannot take all memory. `missing` tells a
// file that is not there (a first run) from one that cannot be read.
struct FileContents {
    static constexpr std::size_t kDefaultMaxBytes = 64u << 20;

    static bool ReadText(const std::filesystem::path& path, std::string& text, std::string& error,
                         bool* missing = nullptr, std::size_t maxBytes = kDefaultMaxBytes);
    static bool ReadBytes(const std::filesystem::path& path, Bytes& bytes, std::string& error, bool* missing = nullptr,
                          std::size_t maxBytes = kDefaultMaxBytes);
};

}  // namespace quorin
