#include "platform/sdl/SdlTextureCache.h"

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/assets/Image.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/Log.h"

namespace quorin {

namespace {

uint32_t Packed(SDL_Color colour) {
    return uint32_t{colour.r} << 24 | uint32_t{colour.g} << 16 | uint32_t{colour.b} << 8 | colour.a;
}

}  // namespace

SdlTextureCache::~SdlTextureCache() {
    for (auto& [image, entry] : entries_) DestroyTextures(entry);
}

void SdlTextureCache::DestroyTextures(Entry& entry) {
    if (entry.texture) SDL_DestroyTexture(entry.texture);
    if (entry.tinted) SDL_DestroyTexture(entry.tinted);
    entry.texture = nullptr;
    entry.tinted = nullptr;
}

SDL_Texture* SdlTextureCache::TintedOf(const SpriteAsset& sprite, SDL_Color tint, uint64_t frame) {
    if (!TextureOf(sprite)) return nullptr;
    Entry& entry = entries_.find(sprite.texture.get())->second;
    const uint32_t wanted = Packed(tint);
    if (entry.tinted && entry.tintedTint == wanted) return entry.tinted;
    const bool steady = entry.askedTint == wanted && entry.askedFrame + 1 == frame;
    if (entry.askedFrame != frame || entry.askedTint != wanted) {
        // Asked with another tint in this frame too: not steady until a frame asks with one.
        entry.askedTint = entry.askedFrame == frame ? ~wanted : wanted;
        entry.askedFrame = frame;
    }
    if (!steady) return nullptr;
    if (entry.tinted) SDL_DestroyTexture(entry.tinted);
    entry.tinted = CreateTinted(*sprite.texture, tint);
    entry.tintedTint = wanted;
    return entry.tinted;
}

SDL_Texture* SdlTextureCache::CreateTinted(const Image& image, SDL_Color tint) {
    // The tint multiplied in as the software renderer multiplies it, channel by channel.
    std::vector<uint8_t> pixels(image.rgba.size());
    const uint8_t scale[4] = {tint.r, tint.g, tint.b, tint.a};
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(image.rgba[i] * scale[i % 4] / 255);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), image.width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    ++created_;
    return texture;
}

SDL_Texture* SdlTextureCache::TextureOf(const SpriteAsset& sprite) {
    const Image* image = sprite.texture.get();
    if (!image || image->width <= 0 || image->height <= 0) return nullptr;
    auto found = entries_.find(image);
    // A live entry under this address is this image: a second image cannot share the address
    // while the first lives. An expired one is a freed image whose address came back.
    if (found != entries_.end() && !found->second.image.expired()) return found->second.texture;
    if (found != entries_.end()) {
        DestroyTextures(found->second);
        entries_.erase(found);
    }
    SDL_Texture* texture = Create(*image);
    entries_.emplace(image, Entry{sprite.texture, texture});
    return texture;
}

SDL_Texture* SdlTextureCache::Create(const Image& image) {
    if (image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) return nullptr;
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
    if (!texture) {
        Log::Error("A sprite's image cannot become a texture (" + std::to_string(image.width) + " x " +
                   std::to_string(image.height) + "): " + SDL_GetError());
        return nullptr;
    }
    SDL_UpdateTexture(texture, nullptr, image.rgba.data(), image.width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // An image without a see-through pixel is marked, so that drawn untinted it is copied
    // instead of blended (the back layer: on a software renderer a plain scaled copy costs a
    // fraction of a blend).
    bool opaque = true;
    for (size_t alpha = 3; alpha < image.rgba.size() && opaque; alpha += 4) opaque = image.rgba[alpha] == 255;
    if (opaque) SDL_SetTextureUserData(texture, &kOpaqueMark);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    ++created_;
    return texture;
}

bool SdlTextureCache::IsOpaque(SDL_Texture* texture) { return SDL_GetTextureUserData(texture) == &kOpaqueMark; }

void SdlTextureCache::DropUnused() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.image.expired()) {
            DestroyTextures(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace quorin
