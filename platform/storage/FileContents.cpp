/*
 * Loads a whole regular file into a string or a byte buffer through one shared template, using
 * plain POSIX calls. It opens the file, rejects anything that is not a regular file or is already
 * over the limit, then reads until the end rather than relying on the reported size. A failure
 * during reading leaves partial data in the buffer, so callers may use it only after true.
 */
#include "platform/storage/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorin {
namespace {

template <class Buffer>
bool ReadInto(const std::filesystem::path& path, Buffer& buffer, std::string& error, bool* missing,
              std::size_t maxBytes) {
    if (missing) *missing = false;
    // Without O_NONBLOCK, opening a pipe waits for a writer before it can be refused below;
    // reads of plain files are not affected by it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (missing) *missing = errno == ENOENT;
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot read " + path.string() + ": not a regular file";
        ::close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        error = "cannot read " + path.string() + ": " + std::to_string(info.st_size) +
                " bytes is more than such a file ever holds";
        ::close(fd);
        return false;
    }
    buffer.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // The file may change size while it is read; read until the end, within the limit.
    for (;;) {
        // A full buffer does not prove the end was reached, so it grows and reads again: a
        // 10000-byte file fills 10000, grows to 14096, gets 0 bytes and stops.
        if (done == buffer.size()) {
            if (done > maxBytes) {
                error = "cannot read " + path.string() + ": it grew past " + std::to_string(maxBytes) +
                        " bytes while being read";
                ::close(fd);
                return false;
            }
            // The one byte beyond the limit lets a file of exactly `maxBytes` pass, while a longer
            // one fills it and is refused above.
            buffer.resize(std::min(maxBytes + 1, buffer.size() + 4096));
        }
        ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + path.string() + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // Drops the unused tail left by the last growth.
    buffer.resize(done);
    return true;
}

}  // namespace

bool FileContents::ReadText(const std::filesystem::path& path, std::string& text, std::string& error, bool* missing,
                            std::size_t maxBytes) {
    return ReadInto(path, text, error, missing, maxBytes);
}

bool FileContents::ReadBytes(const std::filesystem::path& path, Bytes& bytes, std::string& error, bool* missing,
                             std::size_t maxBytes) {
    return ReadInto(path, bytes, error, missing, maxBytes);
}

}  // namespace quorin
