#pragma once

#include <memory>
#include <string>

#include "platform/assets/Image.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace quorin {

// SDL's software renderer drawing into a surface in memory: screenshots and tests, with no
// window and no display (no video driver is started).
class SdlOffscreen {
public:
    // nullptr and the reason when SDL cannot make the surface or the renderer.
    static std::unique_ptr<SdlOffscreen> Create(int width, int height, std::string& error);
    ~SdlOffscreen();
    SdlOffscreen(const SdlOffscreen&) = delete;
    SdlOffscreen& operator=(const SdlOffscreen&) = delete;

    SDL_Renderer* Renderer() const { return renderer_; }
    int Width() const;
    int Height() const;
    // What has been drawn so far, as RGBA pixels.
    Image ReadPixels() const;

private:
    SdlOffscreen(SDL_Surface* surface, SDL_Renderer* renderer) : surface_(surface), renderer_(renderer) {}

    SDL_Surface* surface_;
    SDL_Renderer* renderer_;
};

}  // namespace quorin
