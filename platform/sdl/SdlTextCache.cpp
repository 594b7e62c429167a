#include "platform/sdl/SdlTextCache.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/runtime/Log.h"
#include "platform/storage/FileContents.h"

namespace quorin {
namespace {

// Only the horizontal part of the alignment changes the rendered lines, so TopLeft and BottomLeft
// share one texture.
int ColumnOf(TextLabel::Alignment alignment) {
    switch (alignment) {
        case TextLabel::Alignment::TopLeft:
        case TextLabel::Alignment::Left:
        case TextLabel::Alignment::BottomLeft: return 0;
        case TextLabel::Alignment::TopRight:
        case TextLabel::Alignment::Right:
        case TextLabel::Alignment::BottomRight: return 2;
        default: return 1;
    }
}

// Below this the glyphs are unreadable; above it a texture would pass what renderers allow.
constexpr int kSmallestLine = 4;
constexpr int kLargestLine = 1000;
// Real fonts give about 0.8 points per pixel between lines. A damaged font's metrics can say
// 100 (a line skip of one pixel at 100 points), which would ask for texts at thousands of
// points: the ratio is held to this range.
constexpr float kFewestPointsPerLinePixel = 0.25f;
constexpr float kMostPointsPerLinePixel = 2.0f;
// The largest side of a rendered text; past it the text is refused before its pixels exist.
constexpr int kLargestTextSide = 8192;

// The size the words would render at: the widest of their lines, and the lines at the font's
// spacing. False when the font cannot measure them.
bool MeasureLines(TTF_Font* font, std::string_view words, int& width, int& height) {
    width = 0;
    int lines = 0;
    std::string line;
    for (size_t start = 0; start <= words.size(); ++lines) {
        const size_t end = std::min(words.find('\n', start), words.size());
        line.assign(words.substr(start, end - start));
        int w = 0, h = 0;
        if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0) return false;
        width = std::max(width, w);
        start = end + 1;
    }
    height = lines * std::max(TTF_FontLineSkip(font), TTF_FontHeight(font));
    return true;
}

}  // namespace

SdlTextCache::SdlTextCache(SDL_Renderer* renderer, const std::filesystem::path& fontFile) : renderer_(renderer) {
    if (!TTF_WasInit()) {
        if (TTF_Init() != 0) {
            Log::Error(std::string("Texts cannot be drawn: the font library does not start: ") + TTF_GetError());
            return;
        }
        ownsTtf_ = true;
    }
    // Read once, so that a size first drawn later opens from memory, without the disk.
    std::string error;
    bool missing = false;
    if (!FileContents::ReadBytes(fontFile, fontBytes_, error, &missing, kMaxFontBytes) || fontBytes_.empty()) {
        if (missing)
            Log::Error("Texts cannot be drawn: the font " + fontFile.string() + " is missing");
        else
            Log::Error("Texts cannot be drawn: the font " + fontFile.string() + " cannot be read: " +
                       (error.empty() ? "the file is empty" : error));
        fontBytes_.clear();
        return;
    }
    // Opened once at a known size to learn the font's line spacing, so that texts can be asked
    // for by the distance between their lines, as labels give it.
    constexpr int kProbePoints = 100;
    TTF_Font* probe = Open(kProbePoints);
    if (!probe) {
        Log::Error("Texts cannot be drawn: the font " + fontFile.string() + " does not open: " + TTF_GetError());
        fontBytes_ = {};
        return;
    }
    int lineSkip = TTF_FontLineSkip(probe);
    if (lineSkip > 0)
        pointsPerLinePixel_ = std::clamp(static_cast<float>(kProbePoints) / static_cast<float>(lineSkip),
                                         kFewestPointsPerLinePixel, kMostPointsPerLinePixel);
    TTF_CloseFont(probe);
    fonts_.reserve(kMostSizes);
}

SdlTextCache::~SdlTextCache() {
    for (auto& [key, entry] : entries_) {
        if (entry.text.texture) SDL_DestroyTexture(entry.text.texture);
    }
    for (SizedFont& sized : fonts_) TTF_CloseFont(sized.font);
    if (ownsTtf_) TTF_Quit();
}

TTF_Font* SdlTextCache::Open(int points) const {
    SDL_RWops* source = SDL_RWFromConstMem(fontBytes_.data(), static_cast<int>(fontBytes_.size()));
    return source ? TTF_OpenFontRW(source, 1, points) : nullptr;
}

TTF_Font* SdlTextCache::FontOf(int points) {
    ++fontUses_;
    for (SizedFont& sized : fonts_) {
        if (sized.points == points) {
            sized.lastUse = fontUses_;
            return sized.font;
        }
    }
    // Opened before any other size is evicted, so a failure leaves the kept fonts as they were.
    TTF_Font* font = Open(points);
    if (!font) return nullptr;
    ++opened_;
    if (fonts_.size() == kMostSizes) {
        // The size with the smallest lastUse was asked for longest ago; its place is reused.
        auto oldest = std::min_element(fonts_.begin(), fonts_.end(),
                                       [](const SizedFont& a, const SizedFont& b) { return a.lastUse < b.lastUse; });
        TTF_CloseFont(oldest->font);
        *oldest = {points, font, fontUses_};
    } else {
        fonts_.push_back({points, font, fontUses_});
    }
    return font;
}

const SdlTextCache::Text* SdlTextCache::Find(std::string_view words, int lineHeight, TextLabel::Alignment alignment) {
    if (fontBytes_.empty() || words.empty() || lineHeight < kSmallestLine) return nullptr;
    if (lineHeight > kLargestLine) lineHeight = kLargestLine;
    const int column = ColumnOf(alignment);
    uint64_t key = std::hash<std::string_view>{}(words);
    key ^= (static_cast<uint64_t>(lineHeight) << 2 | static_cast<uint64_t>(column)) * 0x9E3779B97F4A7C15ull;
    Entry& entry = entries_[key];
    entry.lastFrame = frame_;
    if (entry.text.texture && entry.lineHeight == lineHeight && entry.column == column && entry.words == words)
        return &entry.text;
    // New, or another text under the same key: rendered afresh.
    entry.words.assign(words);
    entry.lineHeight = lineHeight;
    entry.column = column;
    return Render(entry) ? &entry.text : nullptr;
}

bool SdlTextCache::Render(Entry& entry) {
    if (entry.text.texture) SDL_DestroyTexture(entry.text.texture);
    entry.text = {};
    TTF_Font* font = FontOf(std::max(1, static_cast<int>(std::lround(entry.lineHeight * pointsPerLinePixel_))));
    if (!font) {
        Log::Warning("The text \"" + entry.words + "\" cannot be rendered: " + TTF_GetError());
        return false;
    }
    TTF_SetFontWrappedAlign(font, entry.column == 0   ? TTF_WRAPPED_ALIGN_LEFT
                                   : entry.column == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                       : TTF_WRAPPED_ALIGN_CENTER);
    int width = 0, height = 0;
    if (!MeasureLines(font, entry.words, width, height) || width > kLargestTextSide || height > kLargestTextSide) {
        Log::Warning("The text \"" + entry.words + "\" cannot be rendered: the font makes it " + std::to_string(width) +
                     " x " + std::to_string(height) + " pixels");
        return false;
    }
    // Wrapped only at the line breaks the words hold.
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, entry.words.c_str(), SDL_Color{255, 255, 255, 255}, 0);
    if (!surface) {
        Log::Warning("The text \"" + entry.words + "\" cannot be rendered: " + TTF_GetError());
        return false;
    }
    entry.text.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    entry.text.width = surface->w;
    entry.text.height = surface->h;
    SDL_FreeSurface(surface);
    if (!entry.text.texture) return false;
    SDL_SetTextureBlendMode(entry.text.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(entry.text.texture, SDL_ScaleModeLinear);
    ++rendered_;
    return true;
}

void SdlTextCache::EndFrame() {
    ++frame_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // The counter has already advanced, so a text found in the frame just ended has an age of
        // 1.
        if (frame_ - it->second.lastFrame > kKeepFrames) {
            if (it->second.text.texture) SDL_DestroyTexture(it->second.text.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace quorin
