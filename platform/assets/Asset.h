#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/Object.h"

namespace quorin {

enum class AssetKind { NodeTemplate, Sprite, SpriteSheet, SoundClip, Text };

// The kind's name in archive manifests: "template", "sprite", "spritesheet", "sound", "text".
std::string_view AssetKindName(AssetKind kind);
// The kind named in a manifest; false for an unknown name.
bool AssetKindFromName(std::string_view name, AssetKind& kind);

// Something loaded from an archive or the resource folder: a sprite, a sound, a text, a node
// template. Assets live in the AssetStore until destroyed (DestroyImmediate, or an archive
// unloaded together with what it gave out); handles to them then read as absent.
class Asset : public Object {
public:
    const std::string& Name() const { return name_; }
    virtual AssetKind Kind() const = 0;
    // What the asset holds in memory once decoded, for the budget of the archive it comes from;
    // 0 for kinds whose size is their file's (texts, templates).
    virtual size_t DecodedBytes() const { return 0; }

protected:
    explicit Asset(std::string name) : name_(std::move(name)) {}
    void DestroyNow() override;

private:
    std::string name_;
};

// Owner of every live asset. Frame thread only. A world reset frees them all.
class AssetStore {
public:
    // Takes ownership and returns the asset, now reachable through handles.
    template <class T>
    static T* Adopt(std::unique_ptr<T> asset) {
        T* raw = asset.get();
        if (raw) Keep(std::unique_ptr<Asset>(asset.release()));
        return raw;
    }
    static size_t Count();
    // Frees every asset; their handles read as absent.
    static void ReleaseAll();

private:
    friend class Asset;
    static void Keep(std::unique_ptr<Asset> asset);
    static void Free(Asset* asset);
};

}  // namespace quorin
