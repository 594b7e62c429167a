#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/sdl/SdlTextCache.h"
#include "platform/sdl/SdlTextureCache.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIDrawList.h"

struct SDL_Renderer;

namespace quorin {

// Draws the UI of the loaded scenes through one SDL renderer: the window's accelerated one, or
// the software one of an offscreen surface for screenshots; the same code for both but for
// how a quad reaches the renderer (QuadPath), the two drawing the same pixels. The
// canvas is letterboxed into the renderer's output (its pixels, so a high-density window is
// drawn at full resolution) with black bars; what lies outside the canvas is cut off.
//
// Images are drawn as textured quads in the draw list's order, tinted by their colour and
// alpha, filled part way, mirrored and rotated as their nodes place them; texts through the
// text cache. Textures are made once per image and text, never per frame.
class SdlSceneRenderer {
public:
    // How quads reach the SDL renderer.
    enum class QuadPath {
        // Every quad as textured triangles (SDL_RenderGeometry), four around its centre: what
        // accelerated renderers draw.
        Geometry,
        // Upright quads as copies, flipped where mirrored, and turned ones as triangles: on
        // SDL's software renderer copies are much faster than rasterised triangles.
        UprightCopies,
    };
    // The path that suits a renderer: copies on SDL's software renderer, geometry on others.
    static QuadPath PathFor(SDL_Renderer* renderer);

    SdlSceneRenderer(SDL_Renderer* renderer, const std::filesystem::path& fontFile)
        : SdlSceneRenderer(renderer, fontFile, PathFor(renderer)) {}
    // Drawing by the path given whatever the renderer: geometry on the software renderer draws
    // offscreen what a window draws.
    SdlSceneRenderer(SDL_Renderer* renderer, const std::filesystem::path& fontFile, QuadPath path);

    // Clears the output and draws the screen as it is now; the caller presents it.
    void Draw();

    // Where the canvas sits in the output of the last Draw.
    const Canvas::Fit& LastFit() const { return fit_; }
    const SdlTextureCache& Textures() const { return textures_; }
    const SdlTextCache& Texts() const { return texts_; }
    SDL_Renderer* Renderer() const { return renderer_; }
    QuadPath Path() const { return path_; }

private:
    void DrawImage(const UIDrawList::Item& item);
    void DrawText(const UIDrawList::Item& item);
    void DrawQuad(SDL_Texture* texture, const Vec2 (&corners)[4], const float (&u)[2], const float (&v)[2],
                  const Colour& colour);

    SDL_Renderer* renderer_;
    QuadPath path_;
    SdlTextureCache textures_;
    SdlTextCache texts_;
    UIDrawList list_;
    Canvas::Fit fit_;
    uint64_t frame_ = 0;  // Draw calls so far
};

}  // namespace quorin
