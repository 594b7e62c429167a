/*
 * Tells http and https locations from local ones, turns a local one into a file-system path and
 * reads the file there into memory. PathOf hands "file:" text to Uri::Parse, narrows the result to
 * this machine and decodes it; the path it returns is what Read takes. Failures come back as an
 * empty optional or false with a sentence in `error`. No state is kept between calls, and the
 * cancel flag is the one thing Read watches while it works.
 */
#include "platform/net/LocalLocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/net/Uri.h"

namespace quorin {
namespace {

constexpr size_t kChunkBytes = 1 << 20;

// Reads errno, so it has to run before another system call can overwrite the value.
std::string SystemReason() { return std::error_code(errno, std::generic_category()).message(); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Expects a hex digit: 'F' gives 70 - 65 + 10 = 15, but any other character falls through to the
// last line and gives a meaningless number.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The parser has checked every encoding already.
std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // "%20" gives 2 * 16 + 0 = 32, a space. The two characters ahead are read without a
            // bounds check, which holds because Uri::Parse refuses a '%' without two hex digits
            // after it.
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Closes the descriptor on every path out of Read.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice, the second time perhaps after the number had
    // been reused.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool LocalLocation::IsRemote(std::string_view location) {
    return StartsWithIgnoringCase(location, "http://") || StartsWithIgnoringCase(location, "https://");
}

std::optional<std::string> LocalLocation::PathOf(std::string_view location, std::string& error) {
    std::string path;
    if (location.starts_with('/')) {
        path = std::string(location);
    } else if (StartsWithIgnoringCase(location, "file:")) {
        std::optional<Uri> uri = Uri::Parse(location, error);
        if (!uri) {
            error = "not a valid file URI: " + error;
            return std::nullopt;
        }
        if (!uri->host.empty() && !EqualsIgnoringCase(uri->host, "localhost")) {
            error = "a file location on another machine (" + uri->host + ") is not local";
            return std::nullopt;
        }
        // A file name that holds '?' or '#' has to be written with %3F or %23, which stay in the
        // path and are decoded below.
        if (uri->query || uri->fragment) {
            error = "a file location takes no query or fragment";
            return std::nullopt;
        }
        if (!uri->path.starts_with('/')) {
            error = "a file location needs an absolute path";
            return std::nullopt;
        }
        path = PercentDecoded(uri->path);
    } else {
        error = "not a location the client serves: neither http, https, file nor an absolute path";
        return std::nullopt;
    }
    // "%00" decodes to a zero byte. Read passes the path as a C string, which would end there and
    // name a different file.
    if (path.find('\0') != std::string::npos) {
        error = "a file path may not hold a zero byte";
        return std::nullopt;
    }
    return path;
}

bool LocalLocation::Read(const std::string& path, size_t maxBytes, Bytes& contents, std::string& error,
                         const std::atomic<bool>& cancelled) {
    // Non-blocking, so that opening a pipe without a writer returns at once.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        error = "Cannot open " + path + ": " + SystemReason();
        return false;
    }
    struct stat status {};
    // Asks the open descriptor rather than the path, so the file that is checked is the one that
    // is read even if the path is replaced meanwhile.
    if (::fstat(file.Get(), &status) != 0) {
        error = "Cannot read " + path + ": " + SystemReason();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "Cannot read " + path + ": not a regular file";
        return false;
    }
    auto size = static_cast<size_t>(status.st_size);
    if (size > maxBytes) {
        error = "Cannot read " + path + ": " + std::to_string(size) + " bytes, more than the limit of " +
                std::to_string(maxBytes);
        return false;
    }
    // From here on a failed or cancelled read can leave partial bytes in `contents`, so callers
    // must go by the return value.
    contents.clear();
    // A byte past the stated size, so the read that finds the end fits without moving the
    // contents into a larger buffer.
    contents.reserve(size + 1);
    while (!cancelled.load(std::memory_order_relaxed)) {
        size_t start = contents.size();
        // For a 100-byte file with a capacity of 101, the first read asks for 101 bytes and gets
        // 100, and the second asks for 1 and gets 0, the end. A file that has grown fills the
        // capacity and goes on in steps of kChunkBytes.
        size_t room = contents.capacity() - start;
        size_t chunk = std::min(room > 0 ? room : kChunkBytes, kChunkBytes);
        // A byte past the limit tells a file that grew beyond it while it was read.
        if (maxBytes - start < chunk) chunk = maxBytes - start + 1;
        contents.resize(start + chunk);
        ssize_t got = ::read(file.Get(), contents.data() + start, chunk);
        if (got < 0 && errno == EINTR) {
            // Takes back the bytes just added, so the retry starts at the same place; it also
            // passes the cancel check again.
            contents.resize(start);
            continue;
        }
        if (got < 0) {
            error = "Cannot read " + path + ": " + SystemReason();
            return false;
        }
        contents.resize(start + static_cast<size_t>(got));
        // Zero bytes is the sole sign of success; a short read just goes round again.
        if (got == 0) return true;
        // Returning here keeps `start` at or below maxBytes in the next round, so the subtraction
        // above cannot wrap.
        if (contents.size() > maxBytes) {
            error = "Cannot read " + path + ": more than the limit of " + std::to_string(maxBytes) + " bytes";
            return false;
        }
    }
    error = "the read was cancelled";
    return false;
}

}  // namespace quorin
