#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/runtime/Log.h"

namespace quorin {

// The run's log kept in a file of the save folder, "quorin.log": every line as "[level] text",
// as the terminal would show it. Its size is capped: opening it keeps the previous run's file
// as "quorin.log.1", and a run that writes past kMaxBytes moves on the same way, so the two
// files never hold more than twice the cap. The file is the player's own (readable by its owner
// only) and never written through a link. Lines are buffered; warnings and errors are flushed
// at once, so a crash loses no more than the info lines before it.
class LogFile {
public:
    static constexpr std::string_view kFileName = "quorin.log";
    static constexpr std::string_view kPreviousSuffix = ".1";
    static constexpr size_t kMaxBytes = size_t{8} << 20;

    explicit LogFile(size_t maxBytes = kMaxBytes) : maxBytes_(maxBytes) {}
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Starts the file in `folder` (which must exist); false and why when it cannot be written.
    bool Open(const std::filesystem::path& folder, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    const std::filesystem::path& Path() const { return path_; }
    void Write(LogLevel level, std::string_view text);
    void Close();

private:
    bool Start(std::string& error);

    size_t maxBytes_;
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    size_t written_ = 0;
    std::string escaped_;
};

}  // namespace quorin
