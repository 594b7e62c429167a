// pack-archive <folder> <out>: builds an asset archive from <folder>/manifest.json and the
// files it names, refusing a manifest that a reader would refuse.
// pack-archive csv-configs <tables> <out>: turns the archive configuration tables
// (<tables>/*.csv) into one "<name>_config.json" per configuration in the folder <out>.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "assets/AssetBundleConfigGenerator.h"
#include "platform/assets/ArchivePacker.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/storage/AtomicFile.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: pack-archive <folder> <out>\n"
                 "       pack-archive csv-configs <tables folder> <out folder>\n");
    return 2;
}

int PackArchive(const std::filesystem::path& folder, const std::filesystem::path& out) {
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

// The generator as a button would run it, on a node of a world that lives for this run only.
// Its log lines are the tool's report: the files written on stdout, refusals on stderr.
int GenerateConfigs(const std::string& tables, const std::string& out) {
    int written = 0;
    const int sink = quorin::Log::AddSink([&written](quorin::LogLevel level, std::string_view text) {
        if (level == quorin::LogLevel::Info) {
            if (text.starts_with("Generated config file: ")) ++written;
            std::printf("pack-archive: %.*s\n", static_cast<int>(text.size()), text.data());
        } else {
            std::fprintf(stderr, "pack-archive: %s: %.*s\n", std::string(quorin::LogLevelName(level)).c_str(),
                         static_cast<int>(text.size()), text.data());
        }
    });
    auto* generator = quorin::SceneNode::Create("AssetBundleConfigGenerator")
                          ->AddComponent<quorin::AssetBundleConfigGenerator>(tables, out);
    const bool done = generator->GenerateAssetBundleConfigs();
    quorin::Runtime::Shutdown();
    quorin::Log::RemoveSink(sink);
    if (!done) {
        std::fprintf(stderr, "pack-archive: csv-configs: %s: not every configuration was written\n", tables.c_str());
        return 1;
    }
    std::printf("pack-archive: csv-configs: wrote %d configuration files into %s\n", written, out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "csv-configs") return GenerateConfigs(argv[2], argv[3]);
    if (argc != 3) return Usage();
    return PackArchive(argv[1], argv[2]);
}
