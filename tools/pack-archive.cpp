// pack-archive <folder> <out>: builds an asset archive from <folder>/manifest.json and the
// files it names, refusing a manifest that a reader would refuse.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/assets/ArchivePacker.h"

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
    // Written beside the target and renamed over it, so a failed run never leaves half an archive.
    std::filesystem::path partial = out;
    partial += ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(packed.zip.data()), static_cast<std::streamsize>(packed.zip.size()));
        file.close();
        if (!file) {
            std::fprintf(stderr, "pack-archive: cannot write %s\n", partial.string().c_str());
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return 1;
        }
    }
    std::error_code code;
    std::filesystem::rename(partial, out, code);
    if (code) {
        std::fprintf(stderr, "pack-archive: cannot write %s: %s\n", out.string().c_str(), code.message().c_str());
        std::filesystem::remove(partial, code);
        return 1;
    }
    std::printf("pack-archive: wrote %s: %zu assets in %zu files, %zu bytes\n", out.string().c_str(), packed.assets,
                packed.files, packed.zip.size());
    return 0;
}
