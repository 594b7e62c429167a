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
// a row names up to three buttons, of which the first one a press can reach is pressed (Space
// closes an ad, starts the loading panel or continues from the result panel, whichever is up).
//
// A key is named either by the character it types (`key`: M for the music, wherever the
// player's layout puts the M) or by its place on the keyboard (`scancode`: W A S D as a cross
// of four directions, which a French keyboard labels Z Q S D). A row may name both; a key
// matches a row when either does.
struct ButtonKey {
    int32_t key = 0;                            // SDL key code; 0 for none
    int scancode = 0;                           // SDL scancode; 0 for none
    int padButton = -1;                         // SDL game controller button; -1 for none
    std::array<std::string_view, 4> buttons{};  // node paths from a root of the loaded scenes
};

// Turns SDL's events into the UI event system's feed: mouse and touch presses and releases in
// canvas units; keys and gamepad buttons as presses of the buttons a table names, held while
// the key is down (the press effect shows, and the click, with its sound, comes as the key
// goes down); Escape and the window's close box as a request to quit.
//
// Every key and every pad is a press source of its own, as each finger is: a key and the
// d-pad held on one button are two presses, and so are two pads' d-pads, each ended only by
// its own release. A pad unplugged ends the presses it held.
class SdlInput {
public:
    explicit SdlInput(std::span<const ButtonKey> table) : table_(table) {}
    // Closes the pads, then lets go of the game controller subsystem (see StartGamepads).
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Starts SDL's game controller subsystem for this input: pads plugged in before or during
    // play are opened as they are announced. SDL frees every open pad when the subsystem
    // stops, so the input holds its own start of it and gives it back only in its destructor,
    // after closing its pads; nothing else is to start or stop it on the input's behalf.
    // False, with a warning, when SDL cannot start it (the game then plays without pads).
    bool StartGamepads();
    // The pads open now.
    size_t GamepadCount() const { return pads_.size(); }

    // The size of the area pointer events are measured in (the window's size in points);
    // resizes of the window update it.
    void SetViewSize(Vec2 size) { viewSize_ = size; }
    Vec2 ViewSize() const { return viewSize_; }

    // Reads every waiting SDL event (the Input stage hook).
    void Pump();
    // One event.
    void Handle(const SDL_Event& event);

    // Window actions the launcher carries out: F11 (full screen), F3 (the stats overlay), the
    // window going away (minimised, hidden or losing the focus) and coming back (shown,
    // restored or focused again): pause and resume; and the window uncovered (its picture to be drawn
    // again, though the game may be paused).
    std::function<void()> onToggleFullscreen;
    std::function<void()> onToggleStats;
    std::function<void(bool away)> onAway;
    std::function<void()> onExposed;
    // Escape quits unless it pressed a button of its row, or this answers true: the game is
    // covered (an ad is up whose close button has not appeared yet, or one has just gone).
    std::function<bool()> gameCovered;
    // Asked when Escape would quit; false holds the quit (the player is asked to press again).
    // Unset, Escape quits at once. The window's close box always quits.
    std::function<bool()> confirmQuit;

    // Clicks that keys and gamepad buttons have made (for the stats and tests).
    uint64_t ButtonClicks() const { return buttonClicks_; }

private:
    struct Pad {
        _SDL_GameController* controller = nullptr;
        int32_t id = 0;  // SDL's joystick instance id, which its events carry
        int slot = 0;    // its share of the press numbers, kept while it is plugged in
    };

    void Pointer(Vec2 pixel, int pointerId, bool down);
    // Presses the first reachable button of the rows of that key; true when one was pressed.
    bool PressKey(int32_t key, int scancode);
    void ReleaseKey(int32_t key, int scancode);
    void PressPad(int32_t padId, int padButton);
    void ReleasePad(int32_t padId, int padButton);
    // Presses the first reachable button of a row as `pointerId`; true when one was pressed.
    bool PressRow(size_t row, int pointerId);
    void PadAdded(int deviceIndex);
    void PadRemoved(int32_t padId);
    // The slot whose press numbers a pad's buttons use: events of a pad this input did not
    // open (scripted ones) share slot 0.
    int SlotOf(int32_t padId) const;
    int PadPointer(int slot, size_t row) const;
    void ReleasePadSlot(int slot);
    // Ends every press that keys and pad buttons hold (the window lost the keyboard, so their
    // releases will not come).
    void ReleaseHeld();

    std::span<const ButtonKey> table_;
    Vec2 viewSize_{540, 960};
    std::vector<Pad> pads_;
    bool holdsGamepads_ = false;
    uint64_t buttonClicks_ = 0;
};

}  // namespace quorin
