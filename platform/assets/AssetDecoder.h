#pragma once

#include <memory>
#include <string>

#include "platform/assets/Asset.h"
#include "platform/runtime/Bytes.h"

namespace quorin {

class Asset;
struct Image;
class AssetSource;
struct ArchiveEntry;

// Makes an asset of an entry's kind from its file's bytes, for archives and the resource folder
// alike. The asset (and a sheet's sprites) go to the AssetStore. Frame thread only.
//
// Images and texts are decoded here; the folders that define the other kinds (sounds in
// audio/, node templates in scene/) register their decoders when the program starts, so this
// folder includes none of theirs.
class AssetDecoder {
public:
    // Returns the new asset, not yet in the store; nullptr and the reason on failure.
    // Templates resolve their sprites through `sprites`.
    using KindDecoder = std::unique_ptr<Asset> (*)(ByteView bytes, std::string name, AssetSource* sprites,
                                                   std::string& error);
    static void Register(AssetKind kind, KindDecoder decoder);

    // nullptr and the reason on failure.
    static Asset* Decode(const ArchiveEntry& entry, ByteView bytes, AssetSource* sprites, std::string& error);
    // A sprite or sheet entry's assets, cut from its image decoded already (shared by every
    // entry that names the same file).
    static Asset* CutImage(const ArchiveEntry& entry, const std::shared_ptr<const Image>& image, std::string& error);
};

}  // namespace quorin
