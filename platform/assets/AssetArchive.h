#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/ArchiveManifest.h"
#include "platform/assets/AssetKindOf.h"
#include "platform/assets/AssetLoadRequest.h"
#include "platform/assets/AssetSource.h"
#include "platform/runtime/Bytes.h"
#include "platform/runtime/Object.h"

struct zip;

namespace quorin {

struct Image;

// A loaded asset archive: one zip file holding manifest.json and the files it names. Assets
// are found by their manifest name (exact, letter case included) and kind, and made on first
// request; a second request for a name returns the same asset while it lives. Templates in the
// archive find the sprites they name in the same archive.
//
// An open archive belongs to the archive table until Unload (or a world reset); handles to it
// read as absent from then on. Frame thread only: libzip handles are not shared with other
// threads.
class AssetArchive : public Object, public AssetSource {
public:
    using LoadCallback = std::function<void(Asset*)>;

    // What the images of one archive may take decoded, all together: each image file counts
    // once, however many entries name it. Sixteen full-screen backgrounds (1080 x 1920) fit.
    static constexpr size_t kMaxImageBytes = size_t{128} << 20;
    // What the sounds of one archive may take decoded, all together: a few kilobytes of
    // compressed silence can decode to minutes of samples. Each sound entry counts once; a
    // sound that takes the archive past it is refused (its work was done, so it still counts),
    // and once it is spent no sound of the archive is decoded again. Several minutes of music
    // and every effect fit.
    static constexpr size_t kMaxSoundBytes = size_t{256} << 20;
    // The largest manifest read; the game's own are a few kilobytes.
    static constexpr size_t kMaxManifestBytes = size_t{1} << 20;
    // The most a text or template entry may unpack to, checked as it is inflated: a few
    // kilobytes of deflated zeros can stand for gigabytes, and a text is parsed and copied
    // whole. The game's own level table and panels are a few kilobytes each.
    static constexpr size_t kMaxTextBytes = size_t{1} << 20;

    // The archive in a file, or in bytes held in memory (a download). nullptr and the reason,
    // also logged as an error, when it is not a zip file, has no manifest, a malformed one, or
    // one that names missing or unsafe files.
    static AssetArchive* Open(const std::filesystem::path& path, std::string& error);
    static AssetArchive* FromBytes(Bytes bytes, std::string name, std::string& error);
    // How many archives are open.
    static size_t OpenCount();
    // Closes every open archive (world teardown, after the assets taken from them).
    static void CloseAll();

    ~AssetArchive() override;
    AssetArchive(const AssetArchive&) = delete;
    AssetArchive& operator=(const AssetArchive&) = delete;

    // The file name, or the name given with the bytes.
    const std::string& Name() const { return name_; }

    // The asset of that name and kind; nullptr when the archive has none (silently) or its file
    // is damaged (logged as an error).
    Asset* Load(std::string_view name, AssetKind kind);
    template <class T>
    T* Load(std::string_view name) {
        return static_cast<T*>(Load(name, AssetKindOf<T>()));
    }

    // Loads on a later frame, on the frame thread, then calls onLoaded (when set) with the
    // asset or nullptr. When the archive is unloaded first, the load completes with nullptr.
    std::shared_ptr<AssetLoadRequest> LoadAsync(std::string_view name, AssetKind kind, LoadCallback onLoaded = {});

    // Every asset's name, in manifest order.
    std::vector<std::string> AllAssetNames() const;
    // Every asset of one kind, in manifest order; damaged ones are left out (and logged).
    std::vector<Asset*> LoadAll(AssetKind kind);
    template <class T>
    std::vector<T*> LoadAll() {
        std::vector<T*> typed;
        for (Asset* asset : LoadAll(AssetKindOf<T>())) typed.push_back(static_cast<T*>(asset));
        return typed;
    }

    // Closes the archive; with alsoLoadedAssets the assets taken out of it are destroyed too,
    // otherwise they stay alive. The archive is freed: do not use it after this call.
    void Unload(bool alsoLoadedAssets);

    // A sprite entry of that name, or else a sprite of that name in one of the sheets.
    SpriteAsset* FindSprite(std::string_view name) override;
    SpriteAsset* ReadSprite(std::string_view name, std::string& damage) override;

protected:
    void DestroyNow() override;

private:
    struct Slot {
        ArchiveEntry entry;
        uint64_t zipIndex = 0;
        Handle<Asset> loaded;
        bool charged = false;  // to the archive's sound budget
    };
    class SpriteFinder;
    struct Table;
    static Table& Tables();

    AssetArchive(std::string name, Bytes bytes);
    static AssetArchive* Finish(std::unique_ptr<AssetArchive> archive, zip* handle, std::string& error);
    bool ReadManifest(std::string& error);
    // Reads a file whole; false and the reason (naming the file) when it is damaged or larger
    // than `limit`, the most that `what` ("an asset") may be.
    bool ReadEntry(uint64_t index, Bytes& into, size_t limit, std::string_view what, std::string& error);
    // The decoded image of a sprite or sheet entry's file, shared by every entry naming it.
    std::shared_ptr<const Image> ImageOf(const Slot& slot, std::string& error);

    // An image file as decoded: the image while some sprite holds it, or why it failed.
    struct ImageFile {
        std::weak_ptr<const Image> image;
        std::string failure;
        bool charged = false;  // to the archive's image budget
    };

    std::string name_;
    Bytes bytes_;  // the zip file itself when it came from memory
    zip* zip_ = nullptr;
    std::vector<Slot> slots_;
    std::map<std::string, size_t, std::less<>> byName_;
    std::map<std::string, size_t, std::less<>> sheetOfSprite_;
    std::vector<Handle<Asset>> givenOut_;
    std::shared_ptr<SpriteFinder> spriteFinder_;
    Bytes readBuffer_;
    std::map<uint64_t, ImageFile> imageFiles_;  // by zip index
    size_t imageBytes_ = 0;                     // of every image file decoded so far
    size_t soundBytes_ = 0;                     // of every sound entry decoded so far
    std::string* quietFailure_ = nullptr;       // where a failed load's line goes instead of the log
};

}  // namespace quorin
