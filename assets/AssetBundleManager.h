#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <stdexcept>
#include <string_view>

#include "assets/AssetBundleConfig.h"
#include "core/Singleton.h"
#include "platform/assets/AssetArchive.h"
#include "platform/crypto/CipherStream.h"
#include "platform/runtime/Bytes.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"

namespace quorin {

// A decryption that failed: a wrong key, damaged data, or a key setting of the wrong length.
// The message never holds key bytes.
class CryptographyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How PerformCryptography passes bytes through AES in CBC mode with PKCS#7 padding.
struct CryptoTransform {
    CipherStream::Direction direction = CipherStream::Direction::Decrypt;
    ByteView key;
    ByteView iv;
};

// Turns a path into a loaded asset archive and keeps every archive it downloads, keyed by the
// archive's file name, so the scene, the panels and the asset loaders share one UI archive
// and one download (App::ABMgr()).
//
// Paths: the file name of a path is the text after its last "/" (a backslash is not a
// separator). In local mode (the default) a path is a location in the read-only data folder,
// and one that begins with "/" is used alone. Joined locations that begin with "http://" or
// "https://" are fetched as bytes and opened in memory, and not cached; every other location is
// an archive request and fills the cache. In URL mode a path must be an absolute URI.
//
// Requests are not merged: two loads of one key before the first completes make two requests,
// and the first to complete fills the cache. Every load calls back exactly once (on the frame
// thread), with the archive or nullptr after an error line; a load whose task is stopped never
// calls back and abandons its transfer.
class AssetBundleManager : public Singleton<AssetBundleManager> {
public:
    using ArchiveCallback = std::function<void(AssetArchive*)>;

    // Path mode: true, a location in the read-only data folder; false, an absolute URL.
    bool isLocalFile = true;
    // Cache key (file name) -> the archive that the first completed request for it produced.
    std::map<std::string, Handle<AssetArchive>, std::less<>> loadedAssetBundles;
    // The archive list that LoadAssetBundleConfig reads, relative to the read-only data folder.
    std::string configFilePath = "assetBundleConfig.json";

    // The cached archive at once (no request, nothing logged), or a request on a frame task.
    // onComplete may be empty.
    void LoadAssetBundle(std::string_view bundlePath, ArchiveCallback onComplete);

    // Loads the archive whose path is the asset's name, then the asset of that name and kind
    // out of it; onAssetLoaded gets it, or nullptr after an error line.
    template <class T>
    void LoadAsset(std::string_view assetName, std::function<void(T*)> onAssetLoaded) {
        LoadAssetBundle(assetName, [this, self = Handle<AssetBundleManager>(this), name = std::string(assetName),
                                    onAssetLoaded = std::move(onAssetLoaded)](AssetArchive* archive) {
            if (!archive) {
                Log::Error("Failed to load AssetBundle: " + name);
                if (onAssetLoaded) onAssetLoaded(nullptr);
                return;
            }
            if (self) LoadAssetFromBundle<T>(archive, name, onAssetLoaded);
        });
    }

    // Loads one asset of kind T out of a present archive on a later frame; onAssetLoaded gets
    // it, or nullptr after an error line when the archive has none of that name and kind.
    template <class T>
    void LoadAssetFromBundle(AssetArchive* assetBundle, std::string_view assetName,
                             std::function<void(T*)> onAssetLoaded) {
        assetBundle->LoadAsync(assetName, AssetKindOf<T>(),
                               [name = std::string(assetName), onAssetLoaded = std::move(onAssetLoaded)](Asset* asset) {
                                   T* typed = dynamic_cast<T*>(asset);
                                   if (!typed) Log::Error("Failed to load asset from AssetBundle: " + name);
                                   if (onAssetLoaded) onAssetLoaded(typed);
                               });
    }

    // Unloads the archive cached under the key (its file name, "ui_assets"; not its path) and
    // forgets it; with unloadAllLoadedObjects the assets taken out of it go too.
    void UnloadAssetBundle(std::string_view assetName, bool unloadAllLoadedObjects);
    void UnloadAllAssetBundles(bool unloadAllLoadedObjects);

    // The path as a location in the read-only data folder, with backslashes made "/".
    std::string FormatAssetBundlePath(std::string_view bundlePath) const;
    // The cache key of a requested path: the file name of its formatted location.
    std::string CacheKeyOf(std::string_view bundlePath) const;

    // The archive list in the read-only data folder, or nothing after "Config file not found.".
    // A file that is not such a list is logged with its path and gives nothing too.
    std::optional<AssetBundleConfig> LoadAssetBundleConfig();

    // An archive's bytes decrypted with AES (CBC, PKCS#7, a vector of 16 zero bytes) under the
    // UTF-8 bytes of the "archiveKey" setting (16, 24 or 32 of them). Throws CryptographyError
    // on a wrong key, bad data or a key setting of another length; the cipher state and the
    // copy of the key are released on every path.
    Bytes DecryptAssetBundle(ByteView encryptedData);
    // All of `data` passed through a cipher stream over the transform into a fresh buffer, the
    // final block processed (for decryption: the padding checked and removed). Throws
    // CryptographyError with the stream's reason; nothing half-processed is returned.
    static Bytes PerformCryptography(ByteView data, const CryptoTransform& cryptoTransform);

private:
    // One archive request that missed the cache, from its URL to its callback. Stopping the
    // task abandons the transfer and calls nobody back.
    FrameTask LoadAssetBundleCoroutine(std::string bundleURL, ArchiveCallback onComplete);
    // The read-only data folder and the path, one "/" between them; a path that begins with
    // "/" stands alone.
    static std::string JoinedWithDataFolder(std::string_view bundlePath);
};

}  // namespace quorin
