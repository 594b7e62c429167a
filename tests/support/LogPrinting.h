#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "platform/runtime/Log.h"

namespace quorin {

// Log lines read as "[warning] text" in failure messages instead of as raw bytes.
inline void PrintTo(const LogCapture::Entry& entry, std::ostream* out) {
    *out << "[" << LogLevelName(entry.level) << "] " << entry.text;
}

namespace testing {

// Expected log lines, as in ElementsAre(Error("..."), Warning("...")).
inline LogCapture::Entry Info(std::string text) { return {LogLevel::Info, std::move(text)}; }
inline LogCapture::Entry Warning(std::string text) { return {LogLevel::Warning, std::move(text)}; }
inline LogCapture::Entry Error(std::string text) { return {LogLevel::Error, std::move(text)}; }

}  // namespace testing
}  // namespace quorin
