#include "platform/assets/ArchivePacker.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/assets/ArchiveManifest.h"
#include "platform/assets/Image.h"
#include "platform/assets/ZipWriter.h"
#include "platform/audio/SoundClip.h"

namespace quorin {

namespace {

bool ReadFile(const std::filesystem::path& file, Bytes& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool CheckContents(const ArchiveEntry& entry, ByteView bytes, std::string& error) {
    switch (entry.kind) {
        case AssetKind::Sprite:
        case AssetKind::SpriteSheet: {
            std::shared_ptr<const Image> image = Image::DecodePng(bytes, error);
            if (!image) return false;
            PixelRect rect;
            if (entry.kind == AssetKind::Sprite) return ArchiveManifest::RectInImage(entry.sprite, *image, rect, error);
            for (const SpriteCut& cut : entry.sprites)
                if (!ArchiveManifest::RectInImage(cut, *image, rect, error)) return false;
            return true;
        }
        case AssetKind::SoundClip: return SoundClip::Decode(bytes, entry.name, error) != nullptr;
        case AssetKind::NodeTemplate:
            if (nlohmann::json::accept(bytes.begin(), bytes.end())) return true;
            error = "not valid JSON";
            return false;
        case AssetKind::Text: return true;
    }
    return true;
}

}  // namespace

ArchivePacker::Result ArchivePacker::Pack(const std::filesystem::path& folder, std::string& error) {
    Result result;
    Bytes manifestBytes;
    if (!ReadFile(folder / ArchiveManifest::kFileName, manifestBytes)) {
        error = "no manifest.json in " + folder.string();
        return result;
    }
    std::optional<ArchiveManifest> manifest = ArchiveManifest::Parse(
        std::string_view(reinterpret_cast<const char*>(manifestBytes.data()), manifestBytes.size()), error);
    if (!manifest) return result;
    bool present = manifest->CheckFilesPresent(
        [&](const std::string& file) { return std::filesystem::is_regular_file(folder / file); }, error);
    if (!present) return result;

    ZipWriter zip;
    zip.Add(std::string(ArchiveManifest::kFileName), std::move(manifestBytes));
    std::set<std::string> written;
    for (const ArchiveEntry& entry : manifest->entries) {
        Bytes bytes;
        if (!ReadFile(folder / entry.file, bytes)) {
            error = "cannot read " + entry.file;
            return result;
        }
        if (!CheckContents(entry, bytes, error)) {
            error = "asset \"" + entry.name + "\" (" + entry.file + "): " + error;
            return result;
        }
        // Several entries may share one file (sprites cut from one image).
        if (written.insert(entry.file).second) zip.Add(entry.file, std::move(bytes));
    }
    Bytes bytes = zip.Finish(error);
    if (bytes.empty()) return result;
    result.zip = std::move(bytes);
    result.assets = manifest->entries.size();
    result.files = written.size();
    return result;
}

}  // namespace quorin
