// An archive's manifest, and a resource folder's sidecar of each image kind.
#include "fuzz/FuzzInput.h"
#include "platform/assets/ArchiveManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = quorin::fuzz::TextOf(data, size);
    std::string error;
    // The callback goes by name length, so both answers occur without files on disk: "ab.png" (6)
    // counts as present, "a.png" (5) does not.
    if (auto manifest = quorin::ArchiveManifest::Parse(text, error))
        manifest->CheckFilesPresent([](const std::string& file) { return file.size() % 2 == 0; }, error);
    for (quorin::AssetKind kind : {quorin::AssetKind::Sprite, quorin::AssetKind::SpriteSheet}) {
        // A new entry for each kind keeps values read for one out of the other.
        quorin::ArchiveEntry entry;
        entry.kind = kind;
        quorin::ArchiveManifest::ParseSidecar(text, entry, error);
    }
    return 0;
}
