#include "platform/sdl/SdlTextureCache.h"

#include <SDL.h>

#include <string>

#include "platform/assets/Image.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/Log.h"

namespace quorin {

SdlTextureCache::~SdlTextureCache() {
    for (auto& [image, entry] : entries_) {
        if (entry.texture) SDL_DestroyTexture(entry.texture);
    }
}

SDL_Texture* SdlTextureCache::TextureOf(const SpriteAsset& sprite) {
    const Image* image = sprite.texture.get();
    if (!image || image->width <= 0 || image->height <= 0) return nullptr;
    auto found = entries_.find(image);
    // A live entry under this address is this image: a second image cannot share the address
    // while the first lives. An expired one is a freed image whose address came back.
    if (found != entries_.end() && !found->second.image.expired()) return found->second.texture;
    if (found != entries_.end()) {
        if (found->second.texture) SDL_DestroyTexture(found->second.texture);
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
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace quorin
