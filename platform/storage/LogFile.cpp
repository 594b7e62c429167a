/*
 * Sends log lines to one stdio stream and starts a new file when the next line would pass the cap.
 * Open sets the path and Start does the renaming and opening, so Write can call Start again
 * mid-run. If Start fails the stream stays null, and Write drops lines until a later Open
 * succeeds.
 */
#include "platform/storage/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorin {

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const std::filesystem::path& folder, std::string& error) {
    Close();
    path_ = folder / kFileName;
    return Start(error);
}

bool LogFile::Start(std::string& error) {
    // The one before is kept; a link of either name is replaced, never followed.
    std::filesystem::path previous = path_;
    previous += kPreviousSuffix;
    ::rename(path_.c_str(), previous.c_str());
    ::unlink(path_.c_str());
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + path_.string() + ": " + std::strerror(errno);
        return false;
    }
    file_ = ::fdopen(fd, "w");
    if (!file_) {
        // The reason is built before close, which may change errno.
        error = "cannot write " + path_.string() + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    written_ = 0;
    return true;
}

void LogFile::Write(LogLevel level, std::string_view text) {
    if (!file_) return;
    text = PrintableLogText(text, escaped_);
    const std::string_view name = LogLevelName(level);
    // The 4 covers two brackets, a space and the newline.
    const size_t bytes = name.size() + text.size() + 4;
    // An empty file takes a line of any length, so an oversized one does not rotate it.
    if (written_ > 0 && written_ + bytes > maxBytes_) {
        std::fclose(file_);
        file_ = nullptr;
        std::string ignored;
        if (!Start(ignored)) return;
    }
    std::fprintf(file_, "[%.*s] %.*s\n", static_cast<int>(name.size()), name.data(), static_cast<int>(text.size()),
                 text.data());
    written_ += bytes;
    if (level != LogLevel::Info) std::fflush(file_);
}

void LogFile::Close() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace quorin
