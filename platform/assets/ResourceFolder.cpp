/*
 * Turns a path and an asset kind into a live asset. Load picks the file by extension, and for an
 * image it consults the sidecar and charges the pixel budget before decoding. Results go into
 * loaded_ as handles, so a destroyed asset is noticed at the next Load and read again. DecodeAhead
 * is an optional earlier step that fills decodedAhead_ with pixels from worker threads, which Load
 * then uses up. The maps and the budget have no lock; the workers do not touch them.
 */
#include "platform/assets/ResourceFolder.h"

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <span>
#include <system_error>
#include <thread>

#include "platform/assets/ArchiveManifest.h"
#include "platform/assets/AssetDecoder.h"
#include "platform/assets/Image.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/RelativeName.h"
#include "platform/storage/FileContents.h"
#include "platform/storage/JsonText.h"

namespace quorin {

namespace {

// Ends in .json as texts and node templates do, so Load and LoadAll both skip it by name: asking
// for the text "key.meta" does not return the sidecar of key.png.
constexpr std::string_view kSidecarSuffix = ".meta.json";

// The order is the priority: Load takes the first extension whose file exists. The arrays are
// static because the returned span only points at them.
std::span<const std::string_view> ExtensionsOf(AssetKind kind) {
    static constexpr std::string_view kImage[] = {".png"};
    static constexpr std::string_view kSound[] = {".wav", ".ogg"};
    static constexpr std::string_view kText[] = {".txt", ".json", ".csv"};
    static constexpr std::string_view kTemplate[] = {".json"};
    switch (kind) {
        case AssetKind::Sprite:
        case AssetKind::SpriteSheet: return kImage;
        case AssetKind::SoundClip: return kSound;
        case AssetKind::Text: return kText;
        case AssetKind::NodeTemplate: return kTemplate;
    }
    return {};
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The kind is part of the key because one path can name several assets: "menu" as text and as node
// template may both come from menu.json.
std::string KeyOf(AssetKind kind, std::string_view path) {
    return std::string(AssetKindName(kind)) + ":" + std::string(path);
}

// false when the file is missing (a folder of that name too); a read fault is reported
// through error.
bool ReadFile(const std::filesystem::path& file, Bytes& bytes, std::string& error) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(file, code)) return false;
    return FileContents::ReadBytes(file, bytes, error);
}

bool RefusePath(std::string_view path) {
    if (ArchiveManifest::IsSafeFileName(path)) return false;
    Log::Error("Resource folder: refused the path \"" + std::string(path) +
               "\"; paths stay inside the folder (no \"..\", \".\" or empty pieces, not absolute, no "
               "backslashes)");
    return true;
}

}  // namespace

ResourceFolder::ResourceFolder(std::filesystem::path root) : root_(std::move(root)) {}

Asset* ResourceFolder::Load(std::string_view path, AssetKind kind) {
    if (path.empty() || RefusePath(path)) return nullptr;
    std::string key = KeyOf(kind, path);
    if (auto found = loaded_.find(key); found != loaded_.end()) {
        if (Asset* asset = found->second.get()) return asset;
        // The entry of a destroyed asset has to go, as the emplace at the end of Load would not
        // replace it.
        loaded_.erase(found);
    }

    ArchiveEntry entry;
    entry.kind = kind;
    entry.name = std::string(LastPathPiece(path));
    Bytes bytes;
    std::string error;
    bool found = false;
    for (std::string_view extension : ExtensionsOf(kind)) {
        entry.file = std::string(path) + std::string(extension);
        if (EndsWith(entry.file, kSidecarSuffix)) continue;
        found = ReadFile(root_ / entry.file, bytes, error);
        // A read fault ends the search too, so an unreadable .wav is reported and not hidden by an
        // .ogg beside it.
        if (found || !error.empty()) break;
    }
    auto fail = [&](const std::string& reason) -> Asset* {
        const std::string line = "Resource folder: " + entry.file + ": " + reason;
        if (quietFailure_)
            *quietFailure_ = line;
        else
            Log::Error(line);
        return nullptr;
    };
    if (!found) return error.empty() ? nullptr : fail(error);

    if (kind == AssetKind::Sprite || kind == AssetKind::SpriteSheet) {
        // The sidecar decides what an image is: one that lists sprites is a sheet, any other
        // a single sprite. Asking for the other kind finds nothing, as for any other file.
        std::string sidecarFile = std::string(path) + std::string(kSidecarSuffix);
        Bytes sidecar;
        bool hasSidecar = ReadFile(root_ / sidecarFile, sidecar, error);
        if (!error.empty()) return fail(sidecarFile + ": " + error);
        nlohmann::json fields;
        std::string_view sidecarText(reinterpret_cast<const char*>(sidecar.data()), sidecar.size());
        std::string reason;
        if (hasSidecar && (!JsonText::TryParse(sidecarText, fields, reason) || !fields.is_object()))
            return fail(sidecarFile + ": not a JSON object" + (reason.empty() ? "" : " (" + reason + ")"));
        // Without a sidecar fields is still JSON null, so the image counts as a single sprite.
        bool isSheet = fields.is_object() && fields.contains("sprites");
        if (isSheet != (kind == AssetKind::SpriteSheet)) return nullptr;
        entry.sprite.name = entry.name;
        if (hasSidecar) {
            std::string_view text(reinterpret_cast<const char*>(sidecar.data()), sidecar.size());
            if (!ArchiveManifest::ParseSidecar(text, entry, error)) return fail(sidecarFile + ": " + error);
        }
    }

    const bool isImage = kind == AssetKind::Sprite || kind == AssetKind::SpriteSheet;
    if (isImage && !Charge(entry.file, bytes, error)) return fail(error);

    Asset* asset = nullptr;
    auto ahead = isImage ? decodedAhead_.find(entry.file) : decodedAhead_.end();
    // A null image marks a decode that failed in DecodeAhead; Decode repeats it from the bytes to
    // get the error text. A good image is used once and its entry erased, so a load after Unload
    // decodes the file afresh.
    if (ahead != decodedAhead_.end() && ahead->second) {
        const std::shared_ptr<const Image> image = std::move(ahead->second);
        decodedAhead_.erase(ahead);
        asset = AssetDecoder::CutImage(entry, image, error);
    } else {
        asset = AssetDecoder::Decode(entry, bytes, this, error);
    }
    if (!asset) return fail(error);
    loaded_.emplace(std::move(key), asset);
    return asset;
}

bool ResourceFolder::Charge(const std::string& file, ByteView png, std::string& error) {
    // Charges are kept by file name and outlast Unload, so loading a file again costs nothing
    // more.
    if (chargedImages_.contains(file)) return true;
    int width = 0, height = 0;
    if (!Image::PngSize(png, width, height, error)) return false;
    const size_t decoded = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // PngSize allows sides up to 4096, so one image adds at most 64 MiB and the sum cannot
    // overflow. Two of that size reach 128 MiB exactly and pass; after them even a 1 x 1 image is
    // refused.
    if (imageBytes_ + decoded > kMaxImageBytes) {
        error = "decoded it would take the folder's images past their budget of " + std::to_string(kMaxImageBytes >> 20) +
                " MiB";
        return false;
    }
    imageBytes_ += decoded;
    chargedImages_.emplace(file, decoded);
    return true;
}

void ResourceFolder::DecodeAhead(const std::vector<std::string>& paths) {
    struct Job {
        std::string file;
        Bytes png;
        std::shared_ptr<const Image> image;
    };
    std::vector<Job> jobs;
    for (const std::string& path : paths) {
        if (!ArchiveManifest::IsSafeFileName(path) || loaded_.contains(KeyOf(AssetKind::Sprite, path))) continue;
        std::string file = path + ".png";
        if (decodedAhead_.contains(file) ||
            std::any_of(jobs.begin(), jobs.end(), [&](const Job& job) { return job.file == file; }))
            continue;
        Bytes png;
        std::string error;
        // Whatever is wrong with the file is said once, by the Load that asks for it.
        if (!ReadFile(root_ / file, png, error) || !Charge(file, png, error)) continue;
        jobs.push_back({std::move(file), std::move(png), nullptr});
    }
    if (jobs.empty()) return;
    // fetch_add gives each index to one thread, so workers write to different jobs and need no
    // lock. The jobs vector must not change size until they are joined.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            std::string error;
            // An exception leaving a thread's function would end the process, so a failure becomes
            // a null image.
            try {
                jobs[i].image = Image::DecodePng(jobs[i].png, error);
            } catch (...) {
                jobs[i].image = nullptr;  // Load decodes it again and says what failed
            }
        }
    };
    // The calling thread works too, hence the minus one: 3 jobs on 8 cores start 2 helpers, 20
    // jobs start 7. hardware_concurrency may return 0, which max turns into 1, and jobs is not
    // empty, so the subtraction cannot wrap.
    const size_t helpers = std::min<size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
    std::vector<std::thread> threads;
    // Reserved before a thread runs, so growing the vector cannot throw while threads need
    // joining.
    threads.reserve(helpers);
    try {
        for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads: the ones made and this one share the work.
    }
    work();
    for (std::thread& thread : threads) thread.join();
    for (Job& job : jobs) decodedAhead_[job.file] = std::move(job.image);
}

SpriteAsset* ResourceFolder::ReadSprite(std::string_view path, std::string& damage) {
    // Sends Load's failure line to damage for this call, then puts back the earlier target so that
    // nested calls keep theirs. A missing file leaves damage as it was.
    std::string* outer = quietFailure_;
    quietFailure_ = &damage;
    SpriteAsset* sprite = Load<SpriteAsset>(path);
    quietFailure_ = outer;
    return sprite;
}

std::vector<Asset*> ResourceFolder::LoadAll(std::string_view folderPath, AssetKind kind) {
    while (!folderPath.empty() && folderPath.back() == '/') folderPath.remove_suffix(1);
    if (!folderPath.empty() && RefusePath(folderPath)) return {};
    std::filesystem::path folder = folderPath.empty() ? root_ : root_ / folderPath;

    std::vector<std::string> paths;
    std::error_code code;
    // A missing folder or a failed step sets code and ends the walk without throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, code);
         !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code)) {
        if (!it->is_regular_file(code)) continue;
        std::string file = it->path().lexically_relative(root_).generic_string();
        if (EndsWith(file, kSidecarSuffix)) continue;
        for (std::string_view extension : ExtensionsOf(kind)) {
            if (EndsWith(file, extension)) {
                paths.push_back(file.substr(0, file.size() - extension.size()));
                break;
            }
        }
    }
    // click.wav and click.ogg both yield "click". unique removes such repeats but compares
    // neighbours only, so the sort must come first.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    std::vector<Asset*> assets;
    for (const std::string& path : paths)
        if (Asset* asset = Load(path, kind)) assets.push_back(asset);
    return assets;
}

void ResourceFolder::Unload(Asset* asset) {
    if (!asset) return;
    // Searched by pointer, as the key cannot be rebuilt from the asset's name, which is just the
    // last piece of its path.
    auto found =
        std::find_if(loaded_.begin(), loaded_.end(), [&](const auto& each) { return each.second.get() == asset; });
    if (found == loaded_.end()) {
        Log::Warning("Resource folder: \"" + asset->Name() + "\" was not loaded from this folder");
        return;
    }
    loaded_.erase(found);
    UnloadAsset(asset);
}

void ResourceFolder::UnloadAsset(Asset* asset) {
    if (!asset) return;
    // The sprites go first, because their list is part of the sheet and is gone once the sheet is
    // destroyed.
    if (auto* sheet = dynamic_cast<SpriteSheet*>(asset))
        for (const Handle<SpriteAsset>& sprite : sheet->sprites) DestroyImmediate(sprite.get());
    DestroyImmediate(asset);
}

}  // namespace quorin
