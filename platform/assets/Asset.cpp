/*
 * Owns the adopted assets in one table keyed by their address, and maps asset kinds to the names
 * used for them in text. Keep puts an asset in the table, while DestroyNow on one asset or
 * ReleaseAll for the whole table takes it out and frees it.
 */
#include "platform/assets/Asset.h"

#include <array>
#include <unordered_map>

#include "platform/runtime/World.h"

namespace quorin {

namespace {

constexpr std::array<std::pair<AssetKind, std::string_view>, 5> kKindNames{{
    {AssetKind::NodeTemplate, "template"},
    {AssetKind::Sprite, "sprite"},
    {AssetKind::SpriteSheet, "spritesheet"},
    {AssetKind::SoundClip, "sound"},
    {AssetKind::Text, "text"},
}};

std::unordered_map<Asset*, std::unique_ptr<Asset>>& Owned() {
    static std::unordered_map<Asset*, std::unique_ptr<Asset>> owned;
    return owned;
}

// The constant exists to run Attach during static initialisation, which registers ReleaseAll with
// the world.
[[maybe_unused]] const bool releasedWithTheWorld =
    (World::Attach(WorldPart::Assets, [] { AssetStore::ReleaseAll(); }), true);

}  // namespace

std::string_view AssetKindName(AssetKind kind) {
    for (const auto& [each, name] : kKindNames)
        if (each == kind) return name;
    return "unknown";
}

bool AssetKindFromName(std::string_view name, AssetKind& kind) {
    for (const auto& [each, eachName] : kKindNames) {
        if (eachName == name) {
            kind = each;
            return true;
        }
    }
    return false;
}

void Asset::DestroyNow() {
    // Must come before Free, which may delete this object; nothing may touch its members
    // afterwards.
    Invalidate();
    AssetStore::Free(this);
}

size_t AssetStore::Count() { return Owned().size(); }

void AssetStore::Keep(std::unique_ptr<Asset> asset) {
    Asset* raw = asset.get();
    Owned().emplace(raw, std::move(asset));
}

void AssetStore::Free(Asset* asset) {
    auto& owned = Owned();
    auto found = owned.find(asset);
    if (found == owned.end()) return;  // never adopted: its owner frees it
    // Ownership moves out before the erase, so the destructor runs when the function returns, with
    // the table already consistent.
    std::unique_ptr<Asset> freed = std::move(found->second);
    owned.erase(found);
}

void AssetStore::ReleaseAll() {
    // Moved out whole, so the destructors run against an empty table and a Free from one of them
    // finds nothing to erase. The clear is needed because a moved-from map has no guaranteed
    // content.
    auto released = std::move(Owned());
    Owned().clear();
    released.clear();
}

}  // namespace quorin
