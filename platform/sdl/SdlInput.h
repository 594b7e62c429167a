#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/runtime/Math.h"

union SDL_Event;
struct _SDL_GameController;

namespace quorin {

// A key or gamepad button that presses a button of the screen. The game's table lists them;
// a key names up to three buttons, of which the first one a press can reach is pressed (Space
// closes an ad, starts the loading panel or continues from the result panel, whichever is up).
struct ButtonKey {
    int32_t key = 0;                            // SDL key code; 0 for none
    int padButton = -1;                         // SDL game controller button; -1 for none
    std::array<std::string_view, 3> buttons{};  // node paths from a root of the loaded scenes
};

// Turns SDL's events into the UI event system's feed: mouse and touch presses and releases in
// canvas units; keys and gamepad buttons as presses of the buttons a table names, held while
// the key is down (the press effect shows, and the click, with its sound, comes as the key
// goes down); Escape and the window's close box as a request to quit. Gamepads are opened
// when they are plugged in, before the game starts or during play.
class SdlInput {
public:
    explicit SdlInput(std::span<const ButtonKey> table) : table_(table) {}
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // The size of the area pointer events are measured in (the window's size in points);
    // resizes of the window update it.
    void SetViewSize(Vec2 size) { viewSize_ = size; }
    Vec2 ViewSize() const { return viewSize_; }

    // Reads every waiting SDL event (the Input stage hook).
    void Pump();
    // One event.
    void Handle(const SDL_Event& event);

    // Window actions the launcher carries out: F11 (full screen), F3 (the stats overlay), the
    // window going away (minimised, hidden or losing the focus) and coming back (restored or
    // focused again): pause and resume; and the window uncovered (its picture to be drawn
    // again, though the game may be paused).
    std::function<void()> onToggleFullscreen;
    std::function<void()> onToggleStats;
    std::function<void(bool away)> onAway;
    std::function<void()> onExposed;
    // Escape quits unless it pressed a button of its row, or this answers true: the game is
    // covered (an ad is up whose close button has not appeared yet).
    std::function<bool()> gameCovered;

    // Clicks that keys and gamepad buttons have made (for the stats and tests).
    uint64_t ButtonClicks() const { return buttonClicks_; }

private:
    void Pointer(Vec2 pixel, int pointerId, bool down);
    // Presses the first reachable button of the rows of that key or pad button; true when one
    // was pressed.
    bool PressButtonOf(int32_t key, int padButton);
    void ReleaseButtonOf(int32_t key, int padButton);
    // Ends every press that keys and pad buttons hold (the window lost the keyboard, so their
    // releases will not come).
    void ReleaseHeld();

    std::span<const ButtonKey> table_;
    Vec2 viewSize_{540, 960};
    std::vector<_SDL_GameController*> pads_;
    uint64_t buttonClicks_ = 0;
};

}  // namespace quorin
