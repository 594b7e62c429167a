#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/runtime/Bytes.h"

namespace quorin {

class HttpRequest;

// One transfer as the frame thread and the transfer worker share it. The frame thread fills
// the request part before handing it over and reads the result only after the worker has
// posted the completion (the posted-call queue orders the two); `cancelled` is the one field
// both touch meanwhile.
struct HttpTransfer {
    enum class Source { Remote, LocalFile };

    // The request, fixed before the worker sees it.
    Source source = Source::Remote;
    std::string location;  // the URL, or the file's path for local reads
    long connectTimeoutMs = 0;
    long totalTimeoutMs = 0;
    size_t maxBodyBytes = 0;
    std::uint64_t world = 0;  // the world generation it was sent in

    // Set by the frame thread when the request is released or the world is reset.
    std::atomic<bool> cancelled{false};

    // The result, written by the worker before it posts the completion.
    bool succeeded = false;
    long statusCode = 0;
    Bytes body;
    std::string error;

    // Frame thread only: the request to complete; cleared when it is released.
    HttpRequest* owner = nullptr;
};

}  // namespace quorin
