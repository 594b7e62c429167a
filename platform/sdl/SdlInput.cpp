/*
 * Drains SDL's event queue and routes each event by type. Mouse and finger positions are converted
 * to canvas units and passed to the current UI event system, while keys and pad buttons are looked
 * up in the table row by row until one presses a button. No press is recorded here: its pointer
 * number is computed from the source and the table row, and the release computes the same number
 * again. The table must therefore stay alive, with its size and order unchanged, while presses are
 * held.
 */
#include "platform/sdl/SdlInput.h"

#include <SDL.h>

#include <algorithm>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIEventSystem.h"

namespace quorin {
namespace {

// Mouse presses are pointer 0; fingers follow it, so one finger and the mouse never mix. Keys
// come after the fingers, one number per row of the table; then the pads, one number per row
// and slot, so every key and every pad holds presses of its own, as two fingers would.
int PointerOfFinger(SDL_FingerID finger) { return 1 + static_cast<int>(finger & 0xFFFF); }
// Finger numbers run from 1 to 0x10000, so they end below this base. Key numbers stay below the
// pad base as long as the table has at most 0x10000 rows.
constexpr int kFirstKeyPointer = 0x20000;
constexpr int kFirstPadPointer = 0x30000;

bool KeyMatches(const ButtonKey& row, int32_t key, int scancode) {
    // Zero means "none" in a row, so it is ruled out before comparing; otherwise an event whose
    // key code is 0 (unknown to SDL) would match every row that names only a scancode.
    return (row.key != 0 && row.key == key) || (row.scancode != 0 && row.scancode == scancode);
}

int KeyPointer(size_t row) { return kFirstKeyPointer + static_cast<int>(row); }

}  // namespace

SdlInput::~SdlInput() {
    for (const Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
    pads_.clear();
    if (holdsGamepads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlInput::StartGamepads() {
    if (holdsGamepads_) return true;
    // SDL counts the starts of a subsystem, so this one is matched by exactly one quit in the
    // destructor; the flag also makes a second call succeed without another start.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Warning(std::string("Gamepads are not available: ") + SDL_GetError());
        return false;
    }
    holdsGamepads_ = true;
    return true;
}

void SdlInput::Pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
}

void SdlInput::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: Runtime::Quit(); break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // Pointer and the finger case both scale by this size, so a resize has to be
                    // stored before later pointer events are handled.
                    viewSize_ = {static_cast<float>(event.window.data1), static_cast<float>(event.window.data2)};
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Held presses end before the callback runs, so the UI has already been told
                    // of the releases when the launcher reacts to the window going away.
                    ReleaseHeld();
                    if (onAway) onAway(true);
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (onAway) onAway(false);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    if (onExposed) onExposed();
                    break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive as finger events too; SDL's mouse copies of them are left out.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            Pointer({static_cast<float>(event.button.x), static_cast<float>(event.button.y)}, 0,
                    event.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
            // SDL gives finger positions as fractions of the window: in a 540 by 960 view, (0.5,
            // 0.25) becomes (270, 240).
            Pointer({event.tfinger.x * viewSize_.x, event.tfinger.y * viewSize_.y},
                    PointerOfFinger(event.tfinger.fingerId), event.type == SDL_FINGERDOWN);
            break;
        case SDL_KEYDOWN: {
            // A key held down sends repeated key-down events; without this check one hold would
            // press its button again and again.
            if (event.key.repeat) break;
            const SDL_Keysym& keysym = event.key.keysym;
            switch (keysym.sym) {
                case SDLK_ESCAPE:
                    // The order matters: a button in Escape's row is tried first, then a covered
                    // game swallows the key, and only then is confirmQuit asked, so it never sees
                    // an Escape that was used for something else.
                    if (!PressKey(keysym.sym, keysym.scancode) && !(gameCovered && gameCovered()) &&
                        (!confirmQuit || confirmQuit()))
                        Runtime::Quit();
                    break;
                case SDLK_F11:
                    if (onToggleFullscreen) onToggleFullscreen();
                    break;
                case SDLK_F3:
                    if (onToggleStats) onToggleStats();
                    break;
                default: PressKey(keysym.sym, keysym.scancode); break;
            }
            break;
        }
        case SDL_KEYUP: ReleaseKey(event.key.keysym.sym, event.key.keysym.scancode); break;
        // For this event `which` is a device index, whereas the removal and button events carry
        // the joystick instance id; the two are not interchangeable.
        case SDL_CONTROLLERDEVICEADDED: PadAdded(event.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: PadRemoved(event.cdevice.which); break;
        case SDL_CONTROLLERBUTTONDOWN: PressPad(event.cbutton.which, event.cbutton.button); break;
        case SDL_CONTROLLERBUTTONUP: ReleasePad(event.cbutton.which, event.cbutton.button); break;
        default: break;
    }
}

void SdlInput::Pointer(Vec2 pixel, int pointerId, bool down) {
    UIEventSystem* events = UIEventSystem::Current();
    const Canvas* canvas = Canvas::Main();
    if (!events || !canvas) return;
    const Vec2 point = canvas->FitTo(viewSize_.x, viewSize_.y).WindowToCanvas(pixel);
    if (down) {
        events->PointerDown(point, pointerId);
    } else {
        events->PointerUp(point, pointerId);
    }
}

bool SdlInput::PressRow(size_t row, int pointerId) {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return false;
    for (std::string_view path : table_[row].buttons) {
        // A key whose button is not on screen, or is covered, does nothing, quietly: the
        // keyboard is pressed all the time at buttons that come and go.
        if (path.empty() || !UIEventSystem::PressableButton(path)) continue;
        // The first pressable path settles the row: if the event system refuses the press, later
        // paths are not tried, and the caller moves on to the next matching row.
        if (!events->PressButton(path, pointerId)) return false;
        ++buttonClicks_;
        return true;
    }
    return false;
}

bool SdlInput::PressKey(int32_t key, int scancode) {
    for (size_t row = 0; row < table_.size(); ++row) {
        if (KeyMatches(table_[row], key, scancode) && PressRow(row, KeyPointer(row))) return true;
    }
    return false;
}

void SdlInput::ReleaseKey(int32_t key, int scancode) {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return;
    for (size_t row = 0; row < table_.size(); ++row) {
        // Several rows may share a key and the one that took the press is not remembered, so every
        // matching row's number is released.
        if (KeyMatches(table_[row], key, scancode)) events->ReleaseButton(KeyPointer(row));
    }
}

void SdlInput::PressPad(int32_t padId, int padButton) {
    const int slot = SlotOf(padId);
    for (size_t row = 0; row < table_.size(); ++row) {
        if (table_[row].padButton == padButton && PressRow(row, PadPointer(slot, row))) return;
    }
}

void SdlInput::ReleasePad(int32_t padId, int padButton) {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return;
    const int slot = SlotOf(padId);
    for (size_t row = 0; row < table_.size(); ++row) {
        if (table_[row].padButton == padButton) events->ReleaseButton(PadPointer(slot, row));
    }
}

void SdlInput::PadAdded(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    const int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // SDL hands out one controller per pad, counting opens; a pad announced twice is kept once.
    if (std::any_of(pads_.begin(), pads_.end(), [id](const Pad& pad) { return pad.id == id; })) {
        SDL_GameControllerClose(controller);
        return;
    }
    // Takes the lowest free slot from 1 up, leaving 0 to unknown pads: with slots 1 and 3 in use,
    // the new pad gets 2. A slot freed by an unplugged pad is used again.
    int slot = 1;
    while (std::any_of(pads_.begin(), pads_.end(), [slot](const Pad& pad) { return pad.slot == slot; })) ++slot;
    pads_.push_back({controller, id, slot});
    const char* name = SDL_GameControllerName(controller);
    Log::Info(std::string("Gamepad connected: ") + (name ? name : "unnamed"));
}

void SdlInput::PadRemoved(int32_t padId) {
    auto pad = std::find_if(pads_.begin(), pads_.end(), [padId](const Pad& p) { return p.id == padId; });
    if (pad == pads_.end()) return;
    // Its releases may never come: the buttons it held are let go with it.
    ReleasePadSlot(pad->slot);
    SDL_GameControllerClose(pad->controller);
    pads_.erase(pad);
}

int SdlInput::SlotOf(int32_t padId) const {
    for (const Pad& pad : pads_) {
        if (pad.id == padId) return pad.slot;
    }
    return 0;
}

int SdlInput::PadPointer(int slot, size_t row) const {
    // Each slot owns a block as long as the table, so no two pads share a number: with 10 rows,
    // slot 2 and row 3 give the base plus 23.
    return kFirstPadPointer + slot * static_cast<int>(table_.size()) + static_cast<int>(row);
}

void SdlInput::ReleasePadSlot(int slot) {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return;
    for (size_t row = 0; row < table_.size(); ++row) {
        // Rows without a pad button hold -1 and can never have been pressed by a pad, so they are
        // skipped.
        if (table_[row].padButton >= 0) events->ReleaseButton(PadPointer(slot, row));
    }
}

void SdlInput::ReleaseHeld() {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return;
    for (size_t row = 0; row < table_.size(); ++row) events->ReleaseButton(KeyPointer(row));
    // Slot 0 belongs to no entry in pads_, so the loop below would miss presses made by pads that
    // were not opened here.
    ReleasePadSlot(0);
    for (const Pad& pad : pads_) ReleasePadSlot(pad.slot);
}

}  // namespace quorin
