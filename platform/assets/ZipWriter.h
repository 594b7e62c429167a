#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/Bytes.h"

namespace quorin {

// Builds a zip file in memory from named entries: the archive packer writes asset archives
// with it, and test fixtures make archives (broken ones too: entry names are taken as given).
class ZipWriter {
public:
    void Add(std::string entryName, Bytes contents);
    // The zip file's bytes; empty and the reason on failure (two entries of one name, say).
    Bytes Finish(std::string& error) const;

private:
    std::vector<std::pair<std::string, Bytes>> entries_;
};

}  // namespace quorin
