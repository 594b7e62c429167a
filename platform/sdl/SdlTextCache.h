#pragma once

#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ui/TextLabel.h"

namespace quorin {

// Texts rendered with the game's font as textures on one SDL renderer, white, for the draw to
// tint: a text is rendered once per words, pixel size and alignment and then drawn from its
// texture while it stays on screen. A text not drawn for a few frames is dropped (a score
// that changed), so the cache holds about what the screen shows.
class SdlTextCache {
public:
    struct Text {
        SDL_Texture* texture = nullptr;
        int width = 0;   // pixels
        int height = 0;  // pixels
    };

    // Without a font (a missing or unreadable file, logged) texts are not drawn.
    SdlTextCache(SDL_Renderer* renderer, const std::filesystem::path& fontFile);
    ~SdlTextCache();
    SdlTextCache(const SdlTextCache&) = delete;
    SdlTextCache& operator=(const SdlTextCache&) = delete;

    bool HasFont() const { return font_ != nullptr; }
    // The words rendered with lines `lineHeight` pixels apart; nullptr without a font or for
    // a size too small to read.
    const Text* Find(std::string_view words, int lineHeight, TextLabel::Alignment alignment);
    // Ends a frame: texts that were not asked for in the last few frames are dropped.
    void EndFrame();

    size_t Size() const { return entries_.size(); }
    // Texts rendered since the cache was built: an unchanged screen renders none.
    uint64_t RenderedCount() const { return rendered_; }

private:
    struct Entry {
        std::string words;
        int lineHeight = 0;
        int column = 0;  // 0 left, 1 centre, 2 right
        Text text;
        uint64_t lastFrame = 0;
    };
    static constexpr uint64_t kKeepFrames = 30;

    bool Render(Entry& entry);

    SDL_Renderer* renderer_;
    TTF_Font* font_ = nullptr;
    bool ownsTtf_ = false;
    float pointsPerLinePixel_ = 1;
    std::unordered_map<uint64_t, Entry> entries_;
    uint64_t frame_ = 0;
    uint64_t rendered_ = 0;
};

}  // namespace quorin
