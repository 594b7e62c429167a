/*
 * Pairs a memory surface with a software renderer that draws into it, and copies the result out as
 * an Image.
 */
#include "platform/sdl/SdlOffscreen.h"

#include <SDL.h>

namespace quorin {

std::unique_ptr<SdlOffscreen> SdlOffscreen::Create(int width, int height, std::string& error) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        error = std::string("no offscreen surface of ") + std::to_string(width) + " x " + std::to_string(height) +
                ": " + SDL_GetError();
        return nullptr;
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        error = std::string("no software renderer: ") + SDL_GetError();
        // No object owns the surface yet, so it is freed by hand here.
        SDL_FreeSurface(surface);
        return nullptr;
    }
    error.clear();
    return std::unique_ptr<SdlOffscreen>(new SdlOffscreen(surface, renderer));
}

SdlOffscreen::~SdlOffscreen() {
    // The renderer goes first because it draws into the surface.
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
}

int SdlOffscreen::Width() const { return surface_->w; }
int SdlOffscreen::Height() const { return surface_->h; }

Image SdlOffscreen::ReadPixels() const {
    Image image;
    image.width = surface_->w;
    image.height = surface_->h;
    // Widening to size_t before multiplying keeps large sizes from overflowing int.
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    // SDL may queue drawing commands; flushing carries them out before the pixels are read. Rows
    // are packed, width * 4 bytes apart.
    SDL_RenderFlush(renderer_);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), image.width * 4);
    return image;
}

}  // namespace quorin
