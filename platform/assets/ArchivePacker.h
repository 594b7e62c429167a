#pragma once

#include <filesystem>
#include <string>

#include "platform/runtime/Bytes.h"

namespace quorin {

// Builds an asset archive from a folder holding manifest.json and the files it names, after
// checking every entry as a reader would meet it: the manifest's form, each file present,
// images that decode with their rectangles inside, sounds that decode, templates that are JSON.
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
