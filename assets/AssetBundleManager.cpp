/*
 * Loads asset archives on demand and shares them through a cache keyed by file name.
 * LoadAssetBundle answers from the cache or starts LoadAssetBundleCoroutine, which works out the
 * URL for the current path mode, waits over frames for the request, opens the body as an archive
 * and stores it. The unload methods take entries out of the same map before they unload the
 * archives. Reading the archive list and decrypting bytes are separate services that the loading
 * path does not call.
 */
#include "assets/AssetBundleManager.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <utility>

#include "core/App.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Uri.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/RelativeName.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/FileContents.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/Settings.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(AssetBundleManager);
QUORIN_APP_FIELD(AssetBundleManager);

namespace {

// The archive list is a few rows per archive; anything far larger is not one.
constexpr size_t kMaxConfigFileBytes = size_t{1} << 20;

}  // namespace

// With the data folder "/data" or "/data/", "ui/menu" becomes "/data/ui/menu". An empty data
// folder leaves the path as it came.
std::string AssetBundleManager::JoinedWithDataFolder(std::string_view bundlePath) {
    if (bundlePath.starts_with('/')) return std::string(bundlePath);
    std::string joined = DataFolders::ReadOnly().string();
    if (joined.empty()) return std::string(bundlePath);
    if (!joined.ends_with('/')) joined += '/';
    joined += bundlePath;
    return joined;
}

std::string AssetBundleManager::FormatAssetBundlePath(std::string_view bundlePath) const {
    std::string formatted = JoinedWithDataFolder(bundlePath);
    std::replace(formatted.begin(), formatted.end(), '\\', '/');
    return formatted;
}

// Folders drop out of the key, so "menus/ui_assets" and "game/ui_assets" share the entry
// "ui_assets", and whichever is cached first answers for both.
std::string AssetBundleManager::CacheKeyOf(std::string_view bundlePath) const {
    return std::string(LastPathPiece(FormatAssetBundlePath(bundlePath)));
}

void AssetBundleManager::LoadAssetBundle(std::string_view bundlePath, ArchiveCallback onComplete) {
    const std::string key = CacheKeyOf(bundlePath);
    // On a hit the callback runs before this method returns; callers must be ready for that as
    // well as for a later call. A dead entry has to be erased here, because the coroutine stores
    // an archive only when its key is absent, so the fresh one would otherwise never be cached.
    if (auto cached = loadedAssetBundles.find(key); cached != loadedAssetBundles.end()) {
        if (cached->second) {
            if (onComplete) onComplete(cached->second.get());
            return;
        }
        // Unloaded behind the cache's back (straight through the archive): loaded afresh.
        loadedAssetBundles.erase(cached);
    }
    // The path is copied into a string because the task can outlive the text behind the caller's
    // view.
    StartTask(LoadAssetBundleCoroutine(std::string(bundlePath), std::move(onComplete)));
}

FrameTask AssetBundleManager::LoadAssetBundleCoroutine(std::string bundleURL, ArchiveCallback onComplete) {
    std::string url;
    bool bytesRequest = false;
    if (isLocalFile) {
        url = JoinedWithDataFolder(bundleURL);
        // The test is on the joined location, so a data folder that is itself a web address makes
        // each relative path a bytes request.
        bytesRequest = url.starts_with("http://") || url.starts_with("https://");
    } else {
        std::string error;
        std::optional<Uri> uri = Uri::Parse(bundleURL, error);
        if (!uri) {
            Log::Error("Invalid URL: " + bundleURL);
            if (onComplete) onComplete(nullptr);
            co_return;
        }
        url = uri->Normalized().ToString();
    }

    // Owned by the task: stopping it destroys the request, which abandons the transfer.
    std::unique_ptr<HttpRequest> request = HttpRequest::Get(url);
    request->Send();
    // The lambda may capture by reference, since `request` lives in the coroutine's frame and
    // stays in place while the task is suspended.
    co_await WaitUntil{[&] { return request->IsDone(); }};

    AssetArchive* archive = nullptr;
    std::string error = request->Error();
    if (request->Succeeded()) {
        const std::string key = CacheKeyOf(bundleURL);
        std::string openError;
        archive = AssetArchive::FromBytes(request->TakeBody(), key, openError);
        if (bytesRequest) {
            // Bytes that form no archive give nothing; the archive has said why.
        } else if (!archive) {
            // Here the transfer worked but the body did not open, so the request has no error to
            // show. The reason from opening goes into the log line below instead.
            error = openError;
        } else if (!loadedAssetBundles.contains(key)) {
            // Another request for the same key may have finished during the wait. Its entry then
            // stays, while this caller still gets the archive that its own request opened.
            loadedAssetBundles.emplace(key, archive);
        }
    }
    if (!request->Succeeded() || (!bytesRequest && !archive))
        Log::Error("Failed to load AssetBundle from URL: " + url + " - " + error);
    // The request is released before the callback runs game code, but only after the check above,
    // which still asks it for its outcome.
    request.reset();
    if (onComplete) onComplete(archive);
}

void AssetBundleManager::UnloadAssetBundle(std::string_view assetName, bool unloadAllLoadedObjects) {
    auto cached = loadedAssetBundles.find(assetName);
    if (cached == loadedAssetBundles.end()) {
        Log::Warning("AssetBundle " + std::string(assetName) + " is not loaded.");
        return;
    }
    // The handle is copied out first because erasing the entry destroys the one in the map. It
    // tests false when the archive was already unloaded directly, and then only the entry goes.
    Handle<AssetArchive> archive = cached->second;
    loadedAssetBundles.erase(cached);
    if (archive) archive->Unload(unloadAllLoadedObjects);
}

void AssetBundleManager::UnloadAllAssetBundles(bool unloadAllLoadedObjects) {
    // Taken out first: unloading runs no game code, but the cache is empty whatever happens.
    auto cached = std::move(loadedAssetBundles);
    // A moved-from map is valid but its contents are unspecified, so the explicit clear is what
    // guarantees an empty cache.
    loadedAssetBundles.clear();
    for (auto& [key, archive] : cached)
        if (archive) archive->Unload(unloadAllLoadedObjects);
}

std::optional<AssetBundleConfig> AssetBundleManager::LoadAssetBundleConfig() {
    const std::filesystem::path path = JoinedWithDataFolder(configFilePath);
    std::error_code missing;
    if (!std::filesystem::is_regular_file(path, missing)) {
        Log::Error("Config file not found.");
        return std::nullopt;
    }
    std::string text;
    std::string error;
    AssetBundleConfig config;
    // The parse runs only if the read succeeded, so `error` holds the reason of whichever step
    // failed.
    if (!FileContents::ReadText(path, text, error, nullptr, kMaxConfigFileBytes) ||
        !JsonRecord::Read(text, config, error)) {
        Log::Error("Cannot read the archive list " + path.string() + ": " + error);
        return std::nullopt;
    }
    return config;
}

Bytes AssetBundleManager::PerformCryptography(ByteView data, const CryptoTransform& cryptoTransform) {
    Bytes buffer;
    CipherStream stream(cryptoTransform.direction, cryptoTransform.key, cryptoTransform.iv, buffer);
    // Finish is as necessary as Write: the last block and its padding are settled only there. For
    // example, 20 plain bytes are encrypted as 32, and it is Finish that drops the 12 padding
    // bytes again. On a throw, the partly filled buffer is destroyed with the stack frame.
    if (!stream.Write(data) || !stream.Finish()) throw CryptographyError(stream.Error());
    return buffer;
}

Bytes AssetBundleManager::DecryptAssetBundle(ByteView encryptedData) {
    // Wiped when it goes, also when decryption throws.
    struct KeyCopy {
        std::string text = Settings::ArchiveKey();
        // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is
        // about to be freed.
        ~KeyCopy() { OPENSSL_cleanse(text.data(), text.size()); }
    } key;
    static constexpr std::array<uint8_t, 16> kZeroVector{};
    // The transform holds views, not copies, so `key` has to stay alive until PerformCryptography
    // returns.
    CryptoTransform transform{CipherStream::Direction::Decrypt,
                              ByteView(reinterpret_cast<const uint8_t*>(key.text.data()), key.text.size()),
                              ByteView(kZeroVector)};
    return PerformCryptography(encryptedData, transform);
}

}  // namespace quorin
