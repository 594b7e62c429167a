#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

struct SDL_Color;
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
    // A copy of the sprite's texture with a steady tint multiplied in, for a renderer that
    // tints slowly (SDL's software renderer tints and blends pixel by pixel, several times the
    // cost of a plain blend). nullptr until the texture was asked for with this same tint in
    // the frame before as well: a translucent background gets one on its second frame, a
    // fading key, whose tint changes every frame, never does. One copy a texture, for its
    // latest steady tint; `frame` counts the renderer's frames.
    SDL_Texture* TintedOf(const SpriteAsset& sprite, SDL_Color tint, uint64_t frame);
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
        // The last tint asked for and in which frame; the tinted copy and its tint.
        uint32_t askedTint = 0;
        uint64_t askedFrame = 0;
        SDL_Texture* tinted = nullptr;
        uint32_t tintedTint = 0;
    };
    SDL_Texture* CreateTinted(const Image& image, SDL_Color tint);
    static void DestroyTextures(Entry& entry);
    SDL_Texture* Create(const Image& image);
    static inline char kOpaqueMark = 0;  // the user data of an opaque texture points here

    SDL_Renderer* renderer_;
    std::unordered_map<const Image*, Entry> entries_;
    uint64_t created_ = 0;
};

}  // namespace quorin
