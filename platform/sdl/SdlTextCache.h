#pragma once

#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/runtime/Bytes.h"
#include "platform/ui/TextLabel.h"

namespace quorin {

// Texts rendered with the game's font as textures on one SDL renderer, white, for the draw to
// tint: a text is rendered once per words, pixel size and alignment and then drawn from its
// texture while it stays on screen. A text not drawn for a few frames is dropped (a score
// that changed), so the cache holds about what the screen shows.
//
// The font file is read once; each point size in use has a font of its own, opened when first
// asked for, so that the glyphs each keeps stay rasterised while the score and the overlay
// change at their two sizes (resizing one font would drop its glyphs every time). At most
// kMostSizes are kept open, the one used longest ago closed to make room.
class SdlTextCache {
public:
    struct Text {
        SDL_Texture* texture = nullptr;
        int width = 0;   // pixels
        int height = 0;  // pixels
    };

    // The largest font file read; the game's own is some 100 KB, a font with every CJK glyph
    // about 20 MB.
    static constexpr size_t kMaxFontBytes = size_t{32} << 20;

    // Without a font (a missing file, one that is no regular file or is larger than
    // kMaxFontBytes, or no font at all: logged) texts are not drawn. The file is read as the
    // stores read theirs, so a folder, a pipe or a device in its place costs nothing.
    SdlTextCache(SDL_Renderer* renderer, const std::filesystem::path& fontFile);
    ~SdlTextCache();
    SdlTextCache(const SdlTextCache&) = delete;
    SdlTextCache& operator=(const SdlTextCache&) = delete;

    bool HasFont() const { return !fontBytes_.empty(); }
    // The words rendered with lines `lineHeight` pixels apart; nullptr without a font or for
    // a size too small to read.
    const Text* Find(std::string_view words, int lineHeight, TextLabel::Alignment alignment);
    // Ends a frame: texts that were not asked for in the last few frames are dropped.
    void EndFrame();

    size_t Size() const { return entries_.size(); }
    // Texts rendered since the cache was built: an unchanged screen renders none.
    uint64_t RenderedCount() const { return rendered_; }
    // Fonts open now, one per point size drawn lately; and opened since the cache was built.
    size_t OpenSizes() const { return fonts_.size(); }
    uint64_t OpenedCount() const { return opened_; }

    // More than a screen of the game shows at once (play with a panel over it and the overlay
    // use four or five).
    static constexpr size_t kMostSizes = 8;

private:
    struct Entry {
        std::string words;
        int lineHeight = 0;
        int column = 0;  // 0 left, 1 centre, 2 right
        Text text;
        uint64_t lastFrame = 0;
    };
    struct SizedFont {
        int points = 0;
        TTF_Font* font = nullptr;
        uint64_t lastUse = 0;
    };
    static constexpr uint64_t kKeepFrames = 30;

    TTF_Font* Open(int points) const;
    TTF_Font* FontOf(int points);
    bool Render(Entry& entry);

    SDL_Renderer* renderer_;
    Bytes fontBytes_;  // the font file; empty without a font
    std::vector<SizedFont> fonts_;  // reserved for kMostSizes
    uint64_t fontUses_ = 0;
    uint64_t opened_ = 0;
    bool ownsTtf_ = false;
    float pointsPerLinePixel_ = 1;
    std::unordered_map<uint64_t, Entry> entries_;
    uint64_t frame_ = 0;
    uint64_t rendered_ = 0;
};

}  // namespace quorin
