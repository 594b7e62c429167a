#include "platform/runtime/Log.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>

namespace quorin {
namespace {

struct SinkEntry {
    int id;
    Log::Sink sink;
};

// The log may be written from transfer threads, so the sink list is guarded.
// Recursive, so a sink that logs does not lock itself out.
std::recursive_mutex& SinkMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::vector<SinkEntry>& Sinks() {
    static std::vector<SinkEntry> sinks;
    return sinks;
}

}  // namespace

std::string CaughtErrorText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    std::lock_guard lock(SinkMutex());
    auto& sinks = Sinks();
    if (!sinks.empty()) {
        sinks.back().sink(level, text);
        return;
    }
    std::string_view name = LogLevelName(level);
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(name.size()), name.data(), static_cast<int>(text.size()),
                 text.data());
}

int Log::AddSink(Sink sink) {
    static int nextId = 0;
    std::lock_guard lock(SinkMutex());
    Sinks().push_back({++nextId, std::move(sink)});
    return nextId;
}

void Log::RemoveSink(int id) {
    std::lock_guard lock(SinkMutex());
    auto& sinks = Sinks();
    std::erase_if(sinks, [id](const SinkEntry& entry) { return entry.id == id; });
}

LogCapture::LogCapture()
    : sinkId_(Log::AddSink([this](LogLevel level, std::string_view text) {
          entries_.push_back({level, std::string(text)});
      })) {}

LogCapture::~LogCapture() { Log::RemoveSink(sinkId_); }

std::vector<std::string> LogCapture::Lines(LogLevel level) const {
    std::vector<std::string> lines;
    for (const Entry& entry : entries_) {
        if (entry.level == level) lines.push_back(entry.text);
    }
    return lines;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return entry.level == level && entry.text == text; });
}

}  // namespace quorin
