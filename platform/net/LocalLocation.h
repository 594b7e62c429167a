#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/Bytes.h"

namespace quorin {

// Locations on this machine that the HTTP client serves by reading the disk: "file:" URIs
// (no host, or "localhost") and plain absolute paths, as the read-only data folder's archives
// are named.
class LocalLocation {
public:
    // True when `location` is an http or https URL (the scheme in any case).
    static bool IsRemote(std::string_view location);
    // The file-system path of a local location, or nothing with the reason in `error`.
    static std::optional<std::string> PathOf(std::string_view location, std::string& error);
    // Reads a whole regular file of at most `maxBytes`; false with the reason (naming the
    // path) in `error`. Devices, pipes and folders are refused, so a path cannot make the
    // reader block or read without end. A read that is cancelled stops between chunks.
    static bool Read(const std::string& path, size_t maxBytes, Bytes& contents, std::string& error,
                     const std::atomic<bool>& cancelled);
};

}  // namespace quorin
