/*
 * Checks the header in front of a saved record and hands out the payload behind it, and passes
 * whole files to and from storage. CheckHeader goes from magic to version, length and checksum, so
 * each error names the first thing that is wrong.
 */
#include "platform/storage/BinaryRecord.h"

#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileContents.h"

namespace quorin {

// The 64-bit FNV-1a hash. Saved records carry its result, so changing it would make them fail
// CheckHeader.
std::uint64_t BinaryRecord::Checksum(ByteView bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool BinaryRecord::CheckHeader(ByteView bytes, ByteView& payload, std::string& error) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = "the data is not a saved record";
        return false;
    }
    RecordInputArchive header(bytes.subspan(sizeof kMagic, kHeaderSize - sizeof kMagic));
    auto version = header.LoadUnsigned<std::uint32_t>();
    auto length = header.LoadUnsigned<std::uint64_t>();
    auto checksum = header.LoadUnsigned<std::uint64_t>();
    if (version != kFormatVersion) {
        error = "the data was saved in format " + std::to_string(version) + ", which this game does not know";
        return false;
    }
    // Cannot wrap below zero, as shorter data was turned away above.
    const std::size_t available = bytes.size() - kHeaderSize;
    if (length > available) {
        error = "the data ends early (" + std::to_string(available) + " of " + std::to_string(length) + " bytes)";
        return false;
    }
    if (length < available) {
        error = "the data goes on after the record";
        return false;
    }
    // A view into the caller's bytes, which must outlive it. It is set before the checksum is
    // compared, so it counts only when true comes back.
    payload = bytes.subspan(kHeaderSize);
    if (Checksum(payload) != checksum) {
        error = "the data is damaged (its checksum does not match)";
        return false;
    }
    return true;
}

bool BinaryRecord::WriteBytes(const std::filesystem::path& path, const Bytes& bytes, std::string& error) {
    return WriteFileAtomically(path, ByteView(bytes), error);
}

bool BinaryRecord::ReadBytes(const std::filesystem::path& path, Bytes& bytes, std::string& error, bool* missing) {
    return FileContents::ReadBytes(path, bytes, error, missing);
}

}  // namespace quorin
