// pack-archive <folder> <out>: builds an asset archive from <folder>/manifest.json and the
// files it names, refusing a manifest that a reader would refuse.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/assets/ArchivePacker.h"
#include "platform/storage/AtomicFile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack-archive <folder> <out>\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::path out = argv[2];
    std::string error;
    quorin::ArchivePacker::Result packed = quorin::ArchivePacker::Pack(folder, error);
    if (packed.zip.empty()) {
        std::fprintf(stderr, "pack-archive: %s: %s\n", folder.string().c_str(), error.c_str());
        return 1;
    }
    // Written to a fresh temporary file beside the target and renamed over it, so a failed run
    // never leaves half an archive and nothing else beside <out> is written through.
    if (!quorin::WriteFileAtomically(out, packed.zip, error)) {
        std::fprintf(stderr, "pack-archive: %s\n", error.c_str());
        return 1;
    }
    // The archive is game data that the install step and the game read, not a private file.
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(
        out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, ignored);
    std::printf("pack-archive: wrote %s: %zu assets in %zu files, %zu bytes\n", out.string().c_str(), packed.assets,
                packed.files, packed.zip.size());
    return 0;
}
