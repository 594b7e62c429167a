#pragma once

#include <ostream>

#include "platform/runtime/Log.h"

namespace quorin {

// Log lines read as "[warning] text" in failure messages instead of as raw bytes.
inline void PrintTo(const LogCapture::Entry& entry, std::ostream* out) {
    *out << "[" << LogLevelName(entry.level) << "] " << entry.text;
}

}  // namespace quorin
