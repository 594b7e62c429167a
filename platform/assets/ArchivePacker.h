#pragma once

#include <filesystem>
#include <string>

#include "platform/runtime/Bytes.h"

namespace quorin {

// Builds an asset archive from a folder holding manifest.json and the files it names, and
// refuses it unless the game could read all of it: the manifest's form, each file present, then
// the archive opened and every asset taken out (images decode with their rectangles inside,
// sounds decode, templates parse with their sprites and behaviours found).
class ArchivePacker {
public:
    struct Result {
        Bytes zip;  // empty on a fault
        size_t assets = 0;
        size_t files = 0;
    };
    // The archive's bytes; on a fault an empty zip and the reason, naming the asset or file.
    static Result Pack(const std::filesystem::path& folder, std::string& error);
};

}  // namespace quorin
