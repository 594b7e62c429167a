#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace quorin {

struct Image;
class SpriteAsset;

// The textures of the sprites' images on one SDL renderer: made the first time a sprite of an
// image is drawn and kept while any asset holds that image, so sprites cut from one sheet
// share one texture and a steady screen makes none. The cache holds the images weakly: once
// the assets that held an image are gone, its texture goes at the next DropUnused.
class SdlTextureCache {
public:
    explicit SdlTextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SdlTextureCache();
    SdlTextureCache(const SdlTextureCache&) = delete;
    SdlTextureCache& operator=(const SdlTextureCache&) = delete;

    // The texture of the sprite's image; nullptr for a sprite without pixels (or one SDL
    // refuses, logged once per image).
    SDL_Texture* TextureOf(const SpriteAsset& sprite);
    // True for a texture of this cache whose image has no see-through pixel: drawn untinted it
    // may be copied without blending.
    static bool IsOpaque(SDL_Texture* texture);
    // Destroys the textures of images that no asset holds any more.
    void DropUnused();

    size_t Size() const { return entries_.size(); }
    // Textures made since the cache was built: a steady screen adds none.
    uint64_t CreatedCount() const { return created_; }

private:
    struct Entry {
        std::weak_ptr<const Image> image;
        SDL_Texture* texture = nullptr;
    };
    SDL_Texture* Create(const Image& image);
    static inline char kOpaqueMark = 0;  // the user data of an opaque texture points here

    SDL_Renderer* renderer_;
    std::unordered_map<const Image*, Entry> entries_;
    uint64_t created_ = 0;
};

}  // namespace quorin
