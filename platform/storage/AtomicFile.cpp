/*
 * Replaces a file by filling a hidden sibling and renaming it over the target, and sweeps up
 * siblings that a killed run left behind. The text overload hands its characters to the byte one,
 * which runs create, write, sync, close, rename and folder sync in that order. Each early return
 * leaves the cleanup to TemporaryFile's destructor. Before the rename a failure becomes an errno
 * that Fail turns into the message; after it, the save counts as done. The listener and the active
 * fault are process-wide and have no lock.
 */
#include "platform/storage/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/runtime/Log.h"
#include "platform/storage/AtomicWriteFault.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

AtomicWriteListener writeListener = nullptr;

std::optional<AtomicWriteStep>& ActiveFault() {
    static std::optional<AtomicWriteStep> fault;
    return fault;
}

std::string SystemReason(int code) { return std::strerror(code); }

// Writes everything, resuming after interruptions and short writes. Returns 0 or an errno.
int WriteAll(int fd, const std::uint8_t* data, size_t size) {
    // A short write moves the window on: if 4 of 10 bytes land, the next call offers the remaining
    // 6. Zero bytes return 0 at once, so an empty file is a valid save.
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

// Removes the temporary file unless the rename took it.
class TemporaryFile {
public:
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    bool Create(const fs::path& target) {
        // For "saves/a.bin" this gives "saves/.a.bin.XXXXXX". RemoveAtomicWriteLeftovers matches
        // the same shape, so the two must change together.
        std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
        // mkostemp overwrites the X's in its argument, hence a writable, null-terminated copy.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) return false;
        path_ = name.data();
        return true;
    }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Closes the descriptor; 0 or an errno.
    int Close() {
        // Forgotten before closing, so the destructor never closes the number a second time, even
        // when close reports an error.
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }
    void Renamed() { path_.clear(); }

private:
    int fd_ = -1;
    std::string path_;
};

bool Fail(std::string& error, const fs::path& path, const char* what, int code) {
    error = "cannot write " + path.string() + " (" + what + "): " + SystemReason(code);
    return false;
}

}  // namespace

AtomicWriteFault::AtomicWriteFault(AtomicWriteStep step) { ActiveFault() = step; }

AtomicWriteFault::~AtomicWriteFault() { ActiveFault().reset(); }

// An empty optional equals no step, so without a live fault this is false throughout.
bool AtomicWriteFault::Hits(AtomicWriteStep step) { return ActiveFault() == step; }

bool WriteFileAtomically(const fs::path& path, ByteView bytes, std::string& error) {
    // A path such as "saves/" ends here, before anything is created.
    if (path.filename().empty()) return Fail(error, path, "no file name", EINVAL);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();

    TemporaryFile temporary;
    if (AtomicWriteFault::Hits(AtomicWriteStep::CreateTemporary)) {
        return Fail(error, path, "creating the temporary file", EACCES);
    }
    if (!temporary.Create(folder / path.filename())) {
        return Fail(error, path, "creating the temporary file", errno);
    }

    if (AtomicWriteFault::Hits(AtomicWriteStep::Write)) {
        // A disk that fills up part way: half the bytes land, then the device says no.
        WriteAll(temporary.Fd(), bytes.data(), bytes.size() / 2);
        return Fail(error, path, "writing", ENOSPC);
    }
    if (int code = WriteAll(temporary.Fd(), bytes.data(), bytes.size())) {
        return Fail(error, path, "writing", code);
    }

    // The data must reach the device before the rename; otherwise a power cut could leave the new
    // name on a file without its contents.
    int syncCode = AtomicWriteFault::Hits(AtomicWriteStep::Sync) ? EIO : 0;
    if (syncCode == 0 && ::fsync(temporary.Fd()) != 0) syncCode = errno;
    if (syncCode) return Fail(error, path, "syncing", syncCode);

    // Some file systems (NFS) report a lost write only when the file is closed.
    int closeCode = temporary.Close();
    if (AtomicWriteFault::Hits(AtomicWriteStep::Close)) closeCode = EIO;
    if (closeCode) return Fail(error, path, "closing", closeCode);

    int renameCode = AtomicWriteFault::Hits(AtomicWriteStep::Rename) ? EXDEV : 0;
    if (renameCode == 0 && ::rename(temporary.Path().c_str(), path.c_str()) != 0) renameCode = errno;
    if (renameCode) return Fail(error, path, "replacing the old file", renameCode);
    // The temporary name is gone now; clearing it keeps the destructor from unlinking.
    temporary.Renamed();

    // The new file is already in place, so trouble from here on is only logged, and the listener
    // still runs.
    int folderCode = AtomicWriteFault::Hits(AtomicWriteStep::SyncFolder) ? EIO : 0;
    if (folderCode == 0) {
        int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) {
            folderCode = errno;
        } else {
            // Some file systems cannot sync a folder at all (EINVAL): nothing more to do.
            if (::fsync(folderFd) != 0 && errno != EINVAL) folderCode = errno;
            ::close(folderFd);
        }
    }
    if (folderCode) {
        Log::Warning("Saved " + path.string() + ", but its folder could not be synced: " + SystemReason(folderCode));
    }
    if (writeListener) writeListener(path);
    return true;
}

size_t RemoveAtomicWriteLeftovers(const fs::path& path) {
    const std::string prefix = "." + path.filename().string() + ".";
    constexpr size_t kRandomPart = 6;  // the XXXXXX of the pattern
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code code;
    // Gathered first and unlinked after the walk, so the folder does not change under the
    // iterator. A folder that cannot be opened yields 0.
    std::vector<fs::path> leftovers;
    for (auto it = fs::directory_iterator(folder, code); !code && it != fs::directory_iterator(); it.increment(code)) {
        const std::string name = it->path().filename().string();
        // For "a.bin" the prefix ".a.bin." has 7 characters, so only names of 13 pass; a leftover
        // of "a.bin.old" is longer and stays. A write of this path still under way would match, so
        // none may be running.
        if (name.size() != prefix.size() + kRandomPart || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        std::error_code typeCode;
        if (it->symlink_status(typeCode).type() == fs::file_type::regular) leftovers.push_back(it->path());
    }
    size_t removed = 0;
    for (const fs::path& leftover : leftovers) removed += ::unlink(leftover.c_str()) == 0 ? 1 : 0;
    return removed;
}

void SetAtomicWriteListener(AtomicWriteListener listener) { writeListener = listener; }

bool WriteFileAtomically(const fs::path& path, std::string_view text, std::string& error) {
    return WriteFileAtomically(path, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

}  // namespace quorin
