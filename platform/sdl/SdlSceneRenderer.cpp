#include "platform/sdl/SdlSceneRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/assets/SpriteAsset.h"
#include "platform/ui/TextLabel.h"

namespace quorin {
namespace {

Uint8 ToByte(float part) { return static_cast<Uint8>(std::lround(std::clamp(part, 0.0f, 1.0f) * 255.0f)); }

float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Where a text of a given share of its rectangle's width and height sits in it, as fractions
// of the rectangle from its lower-left corner.
Vec2 TextOrigin(TextLabel::Alignment alignment, float widthShare, float heightShare) {
    using A = TextLabel::Alignment;
    float x = 0.5f * (1 - widthShare);
    float y = 0.5f * (1 - heightShare);
    switch (alignment) {
        case A::TopLeft:
        case A::Left:
        case A::BottomLeft: x = 0; break;
        case A::TopRight:
        case A::Right:
        case A::BottomRight: x = 1 - widthShare; break;
        default: break;
    }
    switch (alignment) {
        case A::TopLeft:
        case A::Top:
        case A::TopRight: y = 1 - heightShare; break;
        case A::BottomLeft:
        case A::Bottom:
        case A::BottomRight: y = 0; break;
        default: break;
    }
    return {x, y};
}

}  // namespace

SdlSceneRenderer::QuadPath SdlSceneRenderer::PathFor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    const bool software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    return software ? QuadPath::UprightCopies : QuadPath::Geometry;
}

SdlSceneRenderer::SdlSceneRenderer(SDL_Renderer* renderer, const std::filesystem::path& fontFile, QuadPath path)
    : renderer_(renderer), path_(path), textures_(renderer), texts_(renderer, fontFile) {}

void SdlSceneRenderer::Draw() {
    ++frame_;
    textures_.DropUnused();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const Canvas* canvas = Canvas::Main();
    if (canvas) {
        int width = 0;
        int height = 0;
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        fit_ = canvas->FitTo(static_cast<float>(width), static_cast<float>(height));
        UIRect view = fit_.Viewport();
        SDL_Rect clip{static_cast<int>(std::lround(view.x)), static_cast<int>(std::lround(view.y)),
                      static_cast<int>(std::lround(view.width)), static_cast<int>(std::lround(view.height))};
        SDL_RenderSetClipRect(renderer_, &clip);
        list_.Build();
        // The cut set now: the canvas's own, or an item's clip rectangle within it.
        const UIDrawList::Item* cutBy = nullptr;
        bool cutAway = false;
        for (const UIDrawList::Item& item : list_.Items()) {
            const bool sameCut = cutBy ? item.clipped && item.clip == cutBy->clip : !item.clipped;
            if (!sameCut) {
                SDL_Rect cut = clip;
                if (item.clipped) {
                    // Canvas y counts upwards, the window's downwards: the clip's top edge is
                    // its smaller window y.
                    const Vec2 low = fit_.CanvasToWindow({item.clip.XMin(), item.clip.YMin()});
                    const Vec2 high = fit_.CanvasToWindow({item.clip.XMax(), item.clip.YMax()});
                    const SDL_Rect own{static_cast<int>(std::lround(std::min(low.x, high.x))),
                                       static_cast<int>(std::lround(std::min(low.y, high.y))),
                                       static_cast<int>(std::lround(std::fabs(high.x - low.x))),
                                       static_cast<int>(std::lround(std::fabs(high.y - low.y)))};
                    if (!SDL_IntersectRect(&clip, &own, &cut)) cut = SDL_Rect{clip.x, clip.y, 0, 0};
                }
                // SDL reads an empty clip rectangle as none: a cut with nothing left skips the item.
                cutBy = item.clipped ? &item : nullptr;
                cutAway = cut.w <= 0 || cut.h <= 0;
                if (!cutAway) SDL_RenderSetClipRect(renderer_, &cut);
            }
            if (cutAway) continue;
            if (item.kind == UIDrawList::Item::Kind::Image) {
                DrawImage(item);
            } else {
                DrawText(item);
            }
        }
    }
    texts_.EndFrame();
}

void SdlSceneRenderer::DrawImage(const UIDrawList::Item& item) {
    SDL_Texture* texture = item.sprite ? textures_.TextureOf(*item.sprite) : nullptr;
    float u[2] = {0, 1};
    float v[2] = {1, 0};  // v[0] at the quad's lower edge, v[1] at its upper edge
    if (texture) {
        const Image& image = *item.sprite->texture;
        const PixelRect& rect = item.sprite->rect;
        u[0] = rect.x / static_cast<float>(image.width);
        u[1] = (rect.x + rect.width * item.spriteRight) / static_cast<float>(image.width);
        v[1] = rect.y / static_cast<float>(image.height);
        v[0] = (rect.y + rect.height) / static_cast<float>(image.height);
    }
    Colour colour = item.colour;
    if (texture && path_ == QuadPath::UprightCopies && !(colour == Colour{})) {
        // The software renderer draws a tinted copy of a steadily tinted image untinted.
        const SDL_Color tint{ToByte(colour.r), ToByte(colour.g), ToByte(colour.b), ToByte(colour.a)};
        if (SDL_Texture* tinted = textures_.TintedOf(*item.sprite, tint, frame_)) {
            texture = tinted;
            colour = Colour{};
        }
    }
    DrawQuad(texture, item.quad.corners, u, v, colour);
}

void SdlSceneRenderer::DrawText(const UIDrawList::Item& item) {
    const TextLabel& label = *item.text;
    const int lineHeight = static_cast<int>(std::lround(label.fontSize * item.fontScale * fit_.scale));
    const SdlTextCache::Text* text = texts_.Find(label.text, lineHeight, label.alignment);
    if (!text || fit_.scale <= 0) return;
    // The rectangle's edges in canvas units; the text keeps its pixel size (drawn one texel to
    // one output pixel) and sits inside the rectangle by its alignment, overflowing evenly.
    const Vec2* c = item.quad.corners;
    const Vec2 across{c[3].x - c[0].x, c[3].y - c[0].y};
    const Vec2 up{c[1].x - c[0].x, c[1].y - c[0].y};
    const float width = Length(across);
    const float height = Length(up);
    if (width <= 0 || height <= 0) return;
    const float widthShare = static_cast<float>(text->width) / fit_.scale / width;
    const float heightShare = static_cast<float>(text->height) / fit_.scale / height;
    const Vec2 origin = TextOrigin(label.alignment, widthShare, heightShare);
    auto at = [&](float x, float y) {
        return Vec2{c[0].x + across.x * x + up.x * y, c[0].y + across.y * x + up.y * y};
    };
    const float x0 = origin.x;
    const float x1 = origin.x + widthShare;
    const float y0 = origin.y;
    const float y1 = origin.y + heightShare;
    const Vec2 corners[4] = {at(x0, y0), at(x0, y1), at(x1, y1), at(x1, y0)};
    const float u[2] = {0, 1};
    const float v[2] = {1, 0};
    DrawQuad(text->texture, corners, u, v, item.colour);
}

void SdlSceneRenderer::DrawQuad(SDL_Texture* texture, const Vec2 (&corners)[4], const float (&u)[2],
                                const float (&v)[2], const Colour& colour) {
    const SDL_Color tint{ToByte(colour.r), ToByte(colour.g), ToByte(colour.b), ToByte(colour.a)};
    // Corners in the quad's order: lower-left, upper-left, upper-right, lower-right of the
    // node's own rectangle; a mirrored node has them mirrored, and so has its texture.
    const float texU[4] = {u[0], u[0], u[1], u[1]};
    const float texV[4] = {v[0], v[1], v[1], v[0]};
    SDL_Vertex vertices[5];
    for (int i = 0; i < 4; ++i) {
        Vec2 pixel = fit_.CanvasToWindow(corners[i]);
        vertices[i] = SDL_Vertex{SDL_FPoint{pixel.x, pixel.y}, tint, SDL_FPoint{texU[i], texV[i]}};
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Blending an opaque texture at full alpha gives its own pixels: it is copied instead.
    if (texture)
        SDL_SetTextureBlendMode(texture, tint.a == 255 && SdlTextureCache::IsOpaque(texture) ? SDL_BLENDMODE_NONE
                                                                                            : SDL_BLENDMODE_BLEND);
    // An upright quad is copied on the copies path, flipped where mirrored: on SDL's software
    // renderer much faster than rasterising triangles.
    const SDL_FPoint low = vertices[0].position;   // the rectangle's own lower-left corner
    const SDL_FPoint high = vertices[2].position;  // and its upper-right
    const bool upright = std::fabs(low.x - vertices[1].position.x) < 0.01f &&
                         std::fabs(low.y - vertices[3].position.y) < 0.01f;
    if (path_ == QuadPath::UprightCopies && upright) {
        const SDL_FRect target{std::min(low.x, high.x), std::min(low.y, high.y), std::fabs(high.x - low.x),
                               std::fabs(high.y - low.y)};
        if (!texture) {
            SDL_SetRenderDrawColor(renderer_, tint.r, tint.g, tint.b, tint.a);
            SDL_RenderFillRectF(renderer_, &target);
            return;
        }
        int width = 0;
        int height = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
        const SDL_Rect source{static_cast<int>(std::lround(u[0] * width)), static_cast<int>(std::lround(v[1] * height)),
                              static_cast<int>(std::lround((u[1] - u[0]) * width)),
                              static_cast<int>(std::lround((v[0] - v[1]) * height))};
        if (source.w <= 0 || source.h <= 0) return;
        // Windows count y downwards: an unturned rectangle has its lower-left corner below
        // (greater y) and to the left of its upper-right one.
        int flip = SDL_FLIP_NONE;
        if (low.x > high.x) flip |= SDL_FLIP_HORIZONTAL;
        if (low.y < high.y) flip |= SDL_FLIP_VERTICAL;
        SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(texture, tint.a);
        SDL_RenderCopyExF(renderer_, texture, &source, &target, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
    // As four triangles around the centre, never as two: SDL's software renderer takes two
    // triangles that make an upright rectangle for a copy of its own, which cannot turn a
    // texture (a quarter turn comes out unturned) and fails on tall ones (SDL 2.26). Four are
    // drawn as given by every renderer, so the window draws what a screenshot of its triangles
    // shows; the two extra triangles cost a GPU nothing.
    vertices[4] = SDL_Vertex{
        SDL_FPoint{(vertices[0].position.x + vertices[2].position.x) * 0.5f,
                   (vertices[0].position.y + vertices[2].position.y) * 0.5f},
        tint, SDL_FPoint{(texU[0] + texU[2]) * 0.5f, (texV[0] + texV[2]) * 0.5f}};
    static constexpr int kFourTriangles[12] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    SDL_RenderGeometry(renderer_, texture, vertices, 5, kFourTriangles, 12);
}

}  // namespace quorin
