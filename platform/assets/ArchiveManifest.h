#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/SpriteAsset.h"

namespace quorin {

struct Image;

// How one sprite is cut from its image. rect is absent for "the whole image".
struct SpriteCut {
    std::string name;
    std::optional<PixelRect> rect;
    float pixelsPerUnit = 100;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
};

// One asset an archive holds: its name, kind and file, and for images how they are cut.
struct ArchiveEntry {
    std::string name;
    AssetKind kind = AssetKind::Text;
    std::string file;
    SpriteCut sprite;                // kind Sprite (its name is the entry's)
    std::vector<SpriteCut> sprites;  // kind SpriteSheet
};

// The table of contents of an asset archive (its manifest.json), checked the same way by the
// archive reader and by the packer:
//   {"assets": [{"name": "game0", "kind": "sprite", "file": "sprites/game0.png",
//                "rect": [0, 0, 64, 96], "pixelsPerUnit": 100, "pivot": [0.5, 0.5]}, ...]}
class ArchiveManifest {
public:
    static constexpr std::string_view kFileName = "manifest.json";

    // Reads and checks the manifest's form: known kinds, unique names, safe file names, sane
    // numbers. nullopt and the first fault, naming the entry, otherwise.
    static std::optional<ArchiveManifest> Parse(std::string_view json, std::string& error);
    // Reads a resource folder's sidecar file: a JSON object with the cutting fields of a manifest
    // entry of that kind ("rect", "pixelsPerUnit", "pivot", "sprites"), into the entry.
    static bool ParseSidecar(std::string_view json, ArchiveEntry& entry, std::string& error);

    // A file name inside an archive or a resource folder that cannot leave it: relative,
    // "/"-separated, no "." or ".." pieces, no empty pieces, no backslashes or control characters.
    static bool IsSafeFileName(std::string_view name);

    // Every file the entries name is present, asked through the callback.
    bool CheckFilesPresent(const std::function<bool(const std::string&)>& present, std::string& error) const;
    // The rectangle of a cut in an image of that size: the whole image when the cut has none;
    // false when it reaches outside the image.
    static bool RectInImage(const SpriteCut& cut, const Image& image, PixelRect& rect, std::string& error);

    const ArchiveEntry* Find(std::string_view name) const;

    std::vector<ArchiveEntry> entries;
};

}  // namespace quorin
