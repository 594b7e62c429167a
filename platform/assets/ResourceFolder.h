#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetKindOf.h"
#include "platform/assets/AssetSource.h"
#include "platform/runtime/Bytes.h"

namespace quorin {

struct Image;

// Assets packed with the app in a read-only folder, found by their path below it without the
// extension ("Sounds/click", "Sprites/key"). The kind asked for picks the file:
//   sprite          <path>.png, cut by an optional sidecar <path>.meta.json
//                   {"rect": [x, y, w, h], "pixelsPerUnit": 100, "pivot": [0.5, 0.5]}
//   sprite sheet    <path>.png with a sidecar listing {"sprites": [{"name", "rect"}, ...]};
//                   the sidecar decides: an image whose sidecar lists sprites is a sheet only
//   sound           <path>.wav, else <path>.ogg
//   text            <path>.txt, else .json, else .csv
//   node template   <path>.json
// An asset is named after the last piece of its path. A second load of one path and kind
// returns the same asset while it lives. Paths are refused when they could leave the folder
// (".." pieces, absolute paths, backslashes). Frame thread only. Templates loaded from here
// find their sprites here by path, so the folder must outlive them.
//
// The folder's images share one budget of decoded bytes, as an archive's do: each image file
// counts once, from its header and before its pixels are decoded, so a few small PNGs that
// claim 4096 x 4096 cannot take gigabytes. An image that would go past it is refused (logged).
class ResourceFolder : public AssetSource {
public:
    // What the folder's images may take decoded, all together; the same as an archive's.
    static constexpr size_t kMaxImageBytes = size_t{128} << 20;

    explicit ResourceFolder(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }

    // nullptr when the folder has no such file (silently), or when the path is refused or
    // the file is damaged (logged as an error).
    Asset* Load(std::string_view path, AssetKind kind);
    template <class T>
    T* Load(std::string_view path) {
        return static_cast<T*>(Load(path, AssetKindOf<T>()));
    }

    // Every asset of the kind at or below the folder path ("" for all), in path order; empty
    // when there are none.
    std::vector<Asset*> LoadAll(std::string_view folderPath, AssetKind kind);
    template <class T>
    std::vector<T*> LoadAll(std::string_view folderPath) {
        std::vector<T*> typed;
        for (Asset* asset : LoadAll(folderPath, AssetKindOf<T>())) typed.push_back(static_cast<T*>(asset));
        return typed;
    }

    // Destroys an asset that this folder loaded (a sheet with its sprites); the next load of
    // its path reads the file again. Anything else is left alone with a warning.
    void Unload(Asset* asset);
    // Frees a loaded asset (a sheet with its sprites) whichever folder or archive it came from:
    // the sounds the game registers come from the UI archive. Every handle to it reads as
    // absent from then on, and its source reads it again when asked for it next.
    static void UnloadAsset(Asset* asset);

    // The sprite at that path.
    SpriteAsset* FindSprite(std::string_view path) override { return Load<SpriteAsset>(path); }
    // Decodes the images of those sprite paths on worker threads, one image a thread at a
    // time, each charged to the budget first as a load would charge it; a later Load of the
    // path cuts its sprite from the decoded image. A path that is refused, missing, loaded
    // already or over the budget is left to Load, which says why.
    void DecodeAhead(const std::vector<std::string>& paths) override;
    void DropDecodedAhead() override { decodedAhead_.clear(); }
    SpriteAsset* ReadSprite(std::string_view path, std::string& damage) override;

private:
    // Charges an image file to the budget from its header, once per file; false (and why)
    // when it is no PNG or would go past the budget.
    bool Charge(const std::string& file, ByteView png, std::string& error);

    std::filesystem::path root_;
    std::map<std::string, Handle<Asset>, std::less<>> loaded_;  // "<kind>:<path>"
    std::map<std::string, size_t, std::less<>> chargedImages_;   // file: decoded bytes
    size_t imageBytes_ = 0;                                      // of every image charged so far
    std::map<std::string, std::shared_ptr<const Image>, std::less<>> decodedAhead_;  // file: image
    std::string* quietFailure_ = nullptr;  // where a failed load's line goes instead of the log
};

}  // namespace quorin
