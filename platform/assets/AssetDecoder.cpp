/*
 * Turns an archive entry and its file's bytes into an asset owned by the AssetStore. Images and
 * texts are built here, while sounds and node templates go through a table of function pointers
 * that Register fills, so a kind must be registered before its first Decode. Sprites and sheets
 * both end in CutSprite, and all sprites of a sheet share one decoded image. A failure comes back
 * as nullptr with the reason in error.
 */
#include "platform/assets/AssetDecoder.h"

#include <map>

#include "platform/assets/ArchiveManifest.h"
#include "platform/assets/Image.h"
#include "platform/assets/SpriteSheet.h"
#include "platform/assets/TextResource.h"

namespace quorin {

namespace {

// Built on first use, so Register works during static initialisation whatever the order of the
// files, and never deleted, so it outlasts static destructors too.
std::map<AssetKind, AssetDecoder::KindDecoder>& Registered() {
    static auto* decoders = new std::map<AssetKind, AssetDecoder::KindDecoder>;
    return *decoders;
}

std::unique_ptr<SpriteAsset> CutSprite(const SpriteCut& cut, const std::shared_ptr<const Image>& image,
                                       std::string& error) {
    PixelRect rect;
    if (!ArchiveManifest::RectInImage(cut, *image, rect, error)) return nullptr;
    auto sprite = std::make_unique<SpriteAsset>(cut.name, image, rect, cut.pixelsPerUnit);
    sprite->pivotX = cut.pivotX;
    sprite->pivotY = cut.pivotY;
    return sprite;
}

Asset* DecodeSheet(const ArchiveEntry& entry, const std::shared_ptr<const Image>& image, std::string& error) {
    // The whole sheet is cut before anything is adopted: if the third of five cuts fails, the
    // first two are freed here and the store gets nothing.
    std::vector<std::unique_ptr<SpriteAsset>> cut;
    cut.reserve(entry.sprites.size());
    for (const SpriteCut& each : entry.sprites) {
        cut.push_back(CutSprite(each, image, error));
        if (!cut.back()) return nullptr;
    }
    auto sheet = std::make_unique<SpriteSheet>(entry.name);
    sheet->sprites.reserve(cut.size());
    for (auto& sprite : cut) sheet->sprites.emplace_back(AssetStore::Adopt(std::move(sprite)));
    return AssetStore::Adopt(std::move(sheet));
}

}  // namespace

void AssetDecoder::Register(AssetKind kind, KindDecoder decoder) { Registered()[kind] = decoder; }

Asset* AssetDecoder::CutImage(const ArchiveEntry& entry, const std::shared_ptr<const Image>& image,
                              std::string& error) {
    if (entry.kind == AssetKind::SpriteSheet) return DecodeSheet(entry, image, error);
    return AssetStore::Adopt(CutSprite(entry.sprite, image, error));
}

Asset* AssetDecoder::Decode(const ArchiveEntry& entry, ByteView bytes, AssetSource* sprites, std::string& error) {
    switch (entry.kind) {
        case AssetKind::Sprite:
        case AssetKind::SpriteSheet: {
            std::shared_ptr<const Image> image = Image::DecodePng(bytes, error);
            return image ? CutImage(entry, image, error) : nullptr;
        }
        case AssetKind::Text:
            return AssetStore::Adopt(
                std::make_unique<TextResource>(entry.name, std::string(bytes.begin(), bytes.end())));
        case AssetKind::SoundClip:
        case AssetKind::NodeTemplate: break;
    }
    auto decoder = Registered().find(entry.kind);
    if (decoder == Registered().end()) {
        error = "this program decodes no " + std::string(AssetKindName(entry.kind)) + " assets";
        return nullptr;
    }
    // A decoder's nullptr passes through Adopt unchanged, leaving its reason in error.
    return AssetStore::Adopt(decoder->second(bytes, entry.name, sprites, error));
}

}  // namespace quorin
