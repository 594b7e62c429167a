#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin {

enum class LogLevel { Info, Warning, Error };

std::string_view LogLevelName(LogLevel level);

// The platform log. Lines go to stderr as "[level] text" unless a sink is installed; the
// newest sink receives every line (tests install a LogCapture).
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Installs a sink; returns its id for RemoveSink. The newest sink wins.
    static int AddSink(Sink sink);
    // Writes one line to stderr as the log does without a sink: "[level] text", escaped for
    // the terminal. For sinks that pass some lines on.
    static void PrintToTerminal(LogLevel level, std::string_view text);
    static void RemoveSink(int id);
};

// The text as a terminal may show it: bytes that are not text (control characters but tab and
// line feed, and what is not UTF-8) as "\xNN", so that words from a damaged file can neither
// scramble the terminal nor make the log read as binary. Clean text (Chinese included) comes
// back as it is, in `text` itself; otherwise the escaped copy is written into `buffer`.
std::string_view PrintableLogText(std::string_view text, std::string& buffer);

// Inside a catch block: the message of the exception being handled ("unknown error" when
// it is not a std::exception). The frame loop logs failures it survives with it.
std::string CaughtErrorText();

// Records every log line while it lives, and keeps them off stderr.
class LogCapture {
public:
    struct Entry {
        LogLevel level;
        std::string text;
        bool operator==(const Entry&) const = default;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Entry>& Entries() const { return entries_; }
    // Lines of one level, in order.
    std::vector<std::string> Lines(LogLevel level) const;
    bool Contains(LogLevel level, std::string_view text) const;
    void Clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
    int sinkId_;
};

}  // namespace quorin
