#include "platform/assets/AssetDecoder.h"

#include "platform/assets/ArchiveManifest.h"
#include "platform/assets/Image.h"
#include "platform/assets/NodeTemplate.h"
#include "platform/assets/SpriteSheet.h"
#include "platform/assets/TextResource.h"
#include "platform/audio/SoundClip.h"

namespace quorin {

namespace {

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
        case AssetKind::SoundClip: return AssetStore::Adopt(SoundClip::Decode(bytes, entry.name, error));
        case AssetKind::Text:
            return AssetStore::Adopt(
                std::make_unique<TextResource>(entry.name, std::string(bytes.begin(), bytes.end())));
        case AssetKind::NodeTemplate: {
            std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return AssetStore::Adopt(NodeTemplate::Parse(text, entry.name, sprites, error));
        }
    }
    error = "unknown asset kind";
    return nullptr;
}

}  // namespace quorin
