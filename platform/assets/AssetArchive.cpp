#include "platform/assets/AssetArchive.h"

#include <zip.h>

#include <algorithm>
#include <unordered_map>

#include "platform/assets/AssetDecoder.h"
#include "platform/assets/Image.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/World.h"

namespace quorin {

// The AssetSource a template from this archive keeps. A template may outlive its archive (an
// unload that leaves loaded assets alive), so it holds this small finder rather than the
// archive, and the finder answers nothing once the archive is gone.
class AssetArchive::SpriteFinder : public AssetSource {
public:
    explicit SpriteFinder(AssetArchive* owner) : archive(owner) {}
    SpriteAsset* FindSprite(std::string_view name) override { return archive ? archive->FindSprite(name) : nullptr; }
    SpriteAsset* ReadSprite(std::string_view name, std::string& damage) override {
        return archive ? archive->ReadSprite(name, damage) : nullptr;
    }

    Handle<AssetArchive> archive;
    std::vector<Handle<Asset>> templates;  // made with this finder
};

namespace {

// A file in an archive larger than this is refused before it is read: a damaged or hostile
// zip could otherwise claim gigabytes. The largest real asset, the music, is a few megabytes.
constexpr zip_uint64_t kMaxEntryBytes = 64ull << 20;

void Fail(const std::string& archive, std::string reason, std::string& error) {
    error = "Asset archive " + archive + ": " + reason;
    Log::Error(error);
}

std::string Mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string ZipErrorText(int code) {
    zip_error_t zipError;
    zip_error_init_with_code(&zipError, code);
    std::string text = zip_error_strerror(&zipError);
    zip_error_fini(&zipError);
    return text;
}

}  // namespace

// Every open archive, and the finders of unloaded archives whose templates still live.
struct AssetArchive::Table {
    std::unordered_map<AssetArchive*, std::unique_ptr<AssetArchive>> open;
    std::vector<std::shared_ptr<SpriteFinder>> orphanFinders;
};

AssetArchive::Table& AssetArchive::Tables() {
    static Table table;
    return table;
}

void AssetArchive::CloseAll() {
    Table& table = Tables();
    auto open = std::move(table.open);
    table.open.clear();
    open.clear();
    table.orphanFinders.clear();
}

namespace {
[[maybe_unused]] const bool closedWithTheWorld =
    (World::Attach(WorldPart::AssetArchives, [] { AssetArchive::CloseAll(); }), true);
}  // namespace

AssetArchive::AssetArchive(std::string name, Bytes bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {}

AssetArchive::~AssetArchive() {
    if (zip_) zip_discard(zip_);
}

size_t AssetArchive::OpenCount() { return Tables().open.size(); }

AssetArchive* AssetArchive::Open(const std::filesystem::path& path, std::string& error) {
    auto archive = std::unique_ptr<AssetArchive>(new AssetArchive(path.filename().string(), {}));
    std::error_code sizeError;
    if (std::filesystem::file_size(path, sizeError) == 0 && !sizeError) {
        Fail(path.string(), "not a zip file (no bytes)", error);
        return nullptr;
    }
    int code = 0;
    zip_t* handle = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!handle) {
        std::string reason = code == ZIP_ER_NOZIP ? "not a zip file" : ZipErrorText(code);
        Fail(path.string(), "cannot open: " + reason, error);
        return nullptr;
    }
    return Finish(std::move(archive), handle, error);
}

AssetArchive* AssetArchive::FromBytes(Bytes bytes, std::string name, std::string& error) {
    auto archive = std::unique_ptr<AssetArchive>(new AssetArchive(std::move(name), std::move(bytes)));
    // libzip reads no bytes at all as an empty archive; a download that came back empty is none.
    if (archive->bytes_.empty()) {
        Fail(archive->name_, "not a zip file (no bytes)", error);
        return nullptr;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = zip_source_buffer_create(archive->bytes_.data(), archive->bytes_.size(), 0, &zipError);
    zip_t* handle = source ? zip_open_from_source(source, ZIP_RDONLY, &zipError) : nullptr;
    if (!handle) {
        std::string reason =
            zip_error_code_zip(&zipError) == ZIP_ER_NOZIP ? "not a zip file" : zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        if (source) zip_source_free(source);
        Fail(archive->name_, "cannot open: " + reason, error);
        return nullptr;
    }
    zip_error_fini(&zipError);
    return Finish(std::move(archive), handle, error);
}

AssetArchive* AssetArchive::Finish(std::unique_ptr<AssetArchive> archive, zip* handle, std::string& error) {
    archive->zip_ = handle;
    if (!archive->ReadManifest(error)) return nullptr;
    archive->spriteFinder_ = std::make_shared<SpriteFinder>(archive.get());
    AssetArchive* raw = archive.get();
    Tables().open.emplace(raw, std::move(archive));
    return raw;
}

bool AssetArchive::ReadManifest(std::string& error) {
    zip_int64_t count = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* entryName = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        std::string_view name = entryName ? entryName : "";
        // Folder entries end with "/"; the rest of the name must still stay inside the archive.
        if (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        if (!ArchiveManifest::IsSafeFileName(name)) {
            Fail(name_, "the zip holds an entry with an unsafe name \"" + std::string(name) + "\"", error);
            return false;
        }
        // Readers differ on which of two like-named entries counts; the packer never writes both.
        // Looked up as libzip keeps names (old code pages turned into UTF-8), not raw.
        if (zip_name_locate(zip_, zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0), 0) != i) {
            Fail(name_, "the zip holds \"" + std::string(name) + "\" twice", error);
            return false;
        }
    }
    zip_int64_t manifestIndex = zip_name_locate(zip_, ArchiveManifest::kFileName.data(), 0);
    if (manifestIndex < 0) {
        Fail(name_, "no manifest.json", error);
        return false;
    }
    Bytes text;
    if (!ReadEntry(static_cast<uint64_t>(manifestIndex), text, kMaxManifestBytes, "a manifest", error)) {
        Fail(name_, error, error);
        return false;
    }
    std::optional<ArchiveManifest> manifest =
        ArchiveManifest::Parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), error);
    if (!manifest) {
        Fail(name_, error, error);
        return false;
    }
    std::vector<zip_int64_t> indices;
    bool present = manifest->CheckFilesPresent(
        [&](const std::string& file) {
            indices.push_back(zip_name_locate(zip_, file.c_str(), 0));
            return indices.back() >= 0;
        },
        error);
    if (!present) {
        Fail(name_, error, error);
        return false;
    }
    slots_.reserve(manifest->entries.size());
    for (size_t i = 0; i < manifest->entries.size(); ++i) {
        ArchiveEntry& entry = manifest->entries[i];
        byName_.emplace(entry.name, i);
        if (entry.kind == AssetKind::SpriteSheet)
            for (const SpriteCut& cut : entry.sprites) sheetOfSprite_.emplace(cut.name, i);
        slots_.push_back({std::move(entry), static_cast<uint64_t>(indices[i]), {}});
    }
    return true;
}

bool AssetArchive::ReadEntry(uint64_t index, Bytes& into, size_t limit, std::string_view what, std::string& error) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    const char* name = zip_get_name(zip_, index, ZIP_FL_ENC_RAW);
    std::string file = name ? name : "?";
    if (zip_stat_index(zip_, index, 0, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        error = file + ": " + zip_strerror(zip_);
        return false;
    }
    if (stat.size > limit) {
        error = file + " is " + std::to_string(stat.size) + " bytes, more than the " + Mebibytes(limit) + " " +
                std::string(what) + " may be";
        return false;
    }
    zip_file_t* opened = zip_fopen_index(zip_, index, 0);
    if (!opened) {
        error = file + ": " + zip_strerror(zip_);
        return false;
    }
    into.resize(stat.size);
    zip_int64_t read = stat.size ? zip_fread(opened, into.data(), stat.size) : 0;
    // A short read or a checksum mismatch (reported when the end is reached) is a damaged file.
    // One byte more than stated means data that inflates past its size (a zip bomb, say):
    // it is read no further.
    char extra;
    bool full = read == static_cast<zip_int64_t>(stat.size);
    zip_int64_t beyond = full ? zip_fread(opened, &extra, 1) : -1;
    bool complete = full && beyond == 0;
    std::string reason;
    if (beyond > 0) {
        reason = "it unpacks to more than the " + std::to_string(stat.size) + " bytes it states";
    } else if (read >= 0 && !full) {
        // The data ran out early without libzip calling it an error.
        reason = "it unpacks to " + std::to_string(read) + " of the " + std::to_string(stat.size) + " bytes it states";
    } else if (!complete) {
        reason = zip_file_strerror(opened);
        if (zip_error_code_zip(zip_file_get_error(opened)) == ZIP_ER_OK) reason = "it cannot be read to its end";
    }
    zip_fclose(opened);
    if (!complete) {
        error = file + " is damaged: " + reason;
        return false;
    }
    return true;
}

Asset* AssetArchive::Load(std::string_view name, AssetKind kind) {
    auto found = byName_.find(name);
    if (found == byName_.end()) return nullptr;
    Slot& slot = slots_[found->second];
    if (slot.entry.kind != kind) return nullptr;
    if (Asset* loaded = slot.loaded.get()) return loaded;

    std::string error;
    Asset* asset = nullptr;
    if (kind == AssetKind::Sprite || kind == AssetKind::SpriteSheet) {
        std::shared_ptr<const Image> image = ImageOf(slot, error);
        asset = image ? AssetDecoder::CutImage(slot.entry, image, error) : nullptr;
    } else if (kind == AssetKind::SoundClip && !slot.charged && soundBytes_ >= kMaxSoundBytes) {
        error = "the archive's sounds have used their budget of " + Mebibytes(kMaxSoundBytes);
    } else {
        // The buffer is taken, not shared: a template's parse loads the sprites it names from
        // here while its own bytes are still being read.
        Bytes bytes = std::move(readBuffer_);
        const bool textLike = kind == AssetKind::Text || kind == AssetKind::NodeTemplate;
        bool read = textLike ? ReadEntry(slot.zipIndex, bytes, kMaxTextBytes, "a text or template", error)
                             : ReadEntry(slot.zipIndex, bytes, kMaxEntryBytes, "an asset", error);
        asset = read ? AssetDecoder::Decode(slot.entry, bytes, spriteFinder_.get(), error) : nullptr;
        readBuffer_ = std::move(bytes);
        if (asset && kind == AssetKind::SoundClip && !slot.charged) {
            slot.charged = true;
            soundBytes_ += asset->DecodedBytes();
            if (soundBytes_ > kMaxSoundBytes) {
                error = "decoded it takes the archive's sounds past their budget of " + Mebibytes(kMaxSoundBytes);
                DestroyImmediate(asset);
                asset = nullptr;
            }
        }
    }
    if (!asset) {
        error = "Asset archive " + name_ + ": asset \"" + slot.entry.name + "\" (" + slot.entry.file + "): " + error;
        if (quietFailure_)
            *quietFailure_ = error;
        else
            Log::Error(error);
        return nullptr;
    }
    slot.loaded = asset;
    // Keep what was given out for an unload that takes it back, dropping what is already gone.
    std::erase_if(givenOut_, [](const Handle<Asset>& each) { return !each; });
    givenOut_.emplace_back(asset);
    if (auto* sheet = dynamic_cast<SpriteSheet*>(asset))
        for (const Handle<SpriteAsset>& sprite : sheet->sprites) givenOut_.emplace_back(sprite);
    if (kind == AssetKind::NodeTemplate) spriteFinder_->templates.emplace_back(asset);
    return asset;
}

std::shared_ptr<const Image> AssetArchive::ImageOf(const Slot& slot, std::string& error) {
    ImageFile& file = imageFiles_[slot.zipIndex];
    if (std::shared_ptr<const Image> image = file.image.lock()) return image;
    // A file that failed once is not tried again: entries naming it share the reason.
    if (!file.failure.empty()) {
        error = file.failure;
        return nullptr;
    }
    Bytes png;
    int width = 0, height = 0;
    bool ok =
        ReadEntry(slot.zipIndex, png, kMaxEntryBytes, "an asset", error) && Image::PngSize(png, width, height, error);
    // Charged from the header, before the pixels, and once per file: a file decodes again
    // only after every sprite cut from it is gone, so the budget bounds both the pixels alive
    // at once and the decoding work.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (ok && !file.charged) {
        if (imageBytes_ + bytes > kMaxImageBytes) {
            error = "decoded it would take the archive's images past their budget of " + Mebibytes(kMaxImageBytes);
            ok = false;
        } else {
            imageBytes_ += bytes;
            file.charged = true;
        }
    }
    std::shared_ptr<const Image> image = ok ? Image::DecodePng(png, error) : nullptr;
    if (!image) {
        file.failure = error;
        return nullptr;
    }
    file.image = image;
    return image;
}

namespace {

struct PendingLoad {
    Handle<AssetArchive> archive;
    std::string name;
    AssetKind kind;
    AssetArchive::LoadCallback onLoaded;
    std::shared_ptr<AssetLoadRequest> request;
    uint64_t askedInFrame;
};

void PostLoad(PendingLoad load) {
    Runtime::Post([load = std::move(load)]() mutable {
        // Asked for in this frame's input stage (a button press), just before posted calls run:
        // it completes on the next frame, as a load asked for anywhere else does.
        if (FrameClock::FrameCount() == load.askedInFrame) return PostLoad(std::move(load));
        Asset* asset = load.archive ? load.archive->Load(load.name, load.kind) : nullptr;
        load.request->Complete(asset);
        if (load.onLoaded) load.onLoaded(asset);
    });
}

}  // namespace

std::shared_ptr<AssetLoadRequest> AssetArchive::LoadAsync(std::string_view name, AssetKind kind,
                                                          LoadCallback onLoaded) {
    auto request = std::make_shared<AssetLoadRequest>();
    PostLoad({this, std::string(name), kind, std::move(onLoaded), request, FrameClock::FrameCount()});
    return request;
}

std::vector<std::string> AssetArchive::AllAssetNames() const {
    std::vector<std::string> names;
    names.reserve(slots_.size());
    for (const Slot& slot : slots_) names.push_back(slot.entry.name);
    return names;
}

std::vector<Asset*> AssetArchive::LoadAll(AssetKind kind) {
    std::vector<Asset*> assets;
    for (const Slot& slot : slots_) {
        if (slot.entry.kind != kind) continue;
        if (Asset* asset = Load(slot.entry.name, kind)) assets.push_back(asset);
    }
    return assets;
}

SpriteAsset* AssetArchive::FindSprite(std::string_view name) {
    if (auto* sprite = Load<SpriteAsset>(name)) return sprite;
    auto sheet = sheetOfSprite_.find(name);
    if (sheet == sheetOfSprite_.end()) return nullptr;
    auto* loaded = Load<SpriteSheet>(slots_[sheet->second].entry.name);
    return loaded ? loaded->Find(name) : nullptr;
}

SpriteAsset* AssetArchive::ReadSprite(std::string_view name, std::string& damage) {
    std::string* outer = quietFailure_;
    quietFailure_ = &damage;
    SpriteAsset* sprite = FindSprite(name);
    quietFailure_ = outer;
    return sprite;
}

void AssetArchive::Unload(bool alsoLoadedAssets) {
    if (alsoLoadedAssets) {
        std::vector<Handle<Asset>> givenOut = std::move(givenOut_);
        givenOut_.clear();
        for (const Handle<Asset>& asset : givenOut) DestroyImmediate(asset.get());
    }
    DestroyImmediate(this);
}

void AssetArchive::DestroyNow() {
    Invalidate();
    Table& table = Tables();
    // Templates that outlive the archive keep its finder, which now answers nothing.
    auto templatesGone = [](const std::shared_ptr<SpriteFinder>& finder) {
        std::erase_if(finder->templates, [](const Handle<Asset>& each) { return !each; });
        return finder->templates.empty();
    };
    std::erase_if(table.orphanFinders, templatesGone);
    if (!templatesGone(spriteFinder_)) table.orphanFinders.push_back(spriteFinder_);
    auto found = table.open.find(this);
    if (found == table.open.end()) return;
    std::unique_ptr<AssetArchive> freed = std::move(found->second);
    table.open.erase(found);
}

}  // namespace quorin
