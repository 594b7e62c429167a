#pragma once

#include <string>

#include "platform/runtime/Bytes.h"

namespace quorin {

class Asset;
class AssetSource;
struct ArchiveEntry;

// Makes an asset of an entry's kind from its file's bytes, for archives and the resource folder
// alike. The asset (and a sheet's sprites) go to the AssetStore. Frame thread only.
class AssetDecoder {
public:
    // Templates resolve their sprites through `sprites`. nullptr and the reason on failure.
    static Asset* Decode(const ArchiveEntry& entry, ByteView bytes, AssetSource* sprites, std::string& error);
};

}  // namespace quorin
