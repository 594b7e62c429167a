#pragma once

#include <memory>
#include <string>

#include "platform/runtime/Bytes.h"

namespace quorin {

class Asset;
struct Image;
class AssetSource;
struct ArchiveEntry;

// Makes an asset of an entry's kind from its file's bytes, for archives and the resource folder
// alike. The asset (and a sheet's sprites) go to the AssetStore. Frame thread only.
class AssetDecoder {
public:
    // Templates resolve their sprites through `sprites`. nullptr and the reason on failure.
    static Asset* Decode(const ArchiveEntry& entry, ByteView bytes, AssetSource* sprites, std::string& error);
    // A sprite or sheet entry's assets, cut from its image decoded already (shared by every
    // entry that names the same file).
    static Asset* CutImage(const ArchiveEntry& entry, const std::shared_ptr<const Image>& image, std::string& error);
};

}  // namespace quorin
