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

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does (a stray
// continuation byte, an overlong or surrogate form, a sequence cut short).
size_t Utf8Length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

bool Printable(unsigned char byte) { return byte >= 0x20 ? byte != 0x7F : byte == '\t' || byte == '\n'; }

// The length of the character of text that starts at `at`; 0 for a byte that is not text.
size_t TextLength(std::string_view text, size_t at) {
    const size_t length = Utf8Length(text, at);
    return length == 1 && !Printable(static_cast<unsigned char>(text[at])) ? 0 : length;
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

std::string_view PrintableLogText(std::string_view text, std::string& buffer) {
    size_t at = 0;
    // Most lines are clean: they are given back untouched, without a copy.
    for (size_t length = 0; at < text.size() && (length = TextLength(text, at)) > 0;) at += length;
    if (at == text.size()) return text;
    buffer.assign(text.substr(0, at));
    constexpr char kHex[] = "0123456789ABCDEF";
    while (at < text.size()) {
        if (const size_t length = TextLength(text, at); length > 0) {
            buffer.append(text.substr(at, length));
            at += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at++]);
        buffer += "\\x";
        buffer += kHex[byte >> 4];
        buffer += kHex[byte & 0xF];
    }
    return buffer;
}

void Log::Write(LogLevel level, std::string_view text) {
    std::lock_guard lock(SinkMutex());
    auto& sinks = Sinks();
    if (!sinks.empty()) {
        sinks.back().sink(level, text);
        return;
    }
    PrintToTerminal(level, text);
}

void Log::PrintToTerminal(LogLevel level, std::string_view text) {
    std::string escaped;
    text = PrintableLogText(text, escaped);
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
