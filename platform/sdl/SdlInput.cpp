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
// and pad buttons come after the fingers, one number per row of the table and kind, so a key
// and the d-pad held on one button are two presses, as two fingers would be.
int PointerOfFinger(SDL_FingerID finger) { return 1 + static_cast<int>(finger & 0xFFFF); }
constexpr int kFirstKeyPointer = 0x20000;
constexpr int kFirstPadPointer = 0x30000;

bool RowMatches(const ButtonKey& row, int32_t key, int padButton) {
    return key != 0 ? row.key == key : (padButton >= 0 && row.padButton == padButton);
}

int PointerOfRow(size_t row, int32_t key) {
    return (key != 0 ? kFirstKeyPointer : kFirstPadPointer) + static_cast<int>(row);
}

}  // namespace

SdlInput::~SdlInput() {
    for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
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
                    viewSize_ = {static_cast<float>(event.window.data1), static_cast<float>(event.window.data2)};
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    ReleaseHeld();
                    if (onAway) onAway(true);
                    break;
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
            Pointer({event.tfinger.x * viewSize_.x, event.tfinger.y * viewSize_.y},
                    PointerOfFinger(event.tfinger.fingerId), event.type == SDL_FINGERDOWN);
            break;
        case SDL_KEYDOWN:
            if (event.key.repeat) break;
            switch (event.key.keysym.sym) {
                case SDLK_ESCAPE:
                    if (!PressButtonOf(SDLK_ESCAPE, -1) && !(gameCovered && gameCovered())) Runtime::Quit();
                    break;
                case SDLK_F11:
                    if (onToggleFullscreen) onToggleFullscreen();
                    break;
                case SDLK_F3:
                    if (onToggleStats) onToggleStats();
                    break;
                default: PressButtonOf(event.key.keysym.sym, -1); break;
            }
            break;
        case SDL_KEYUP:
            if (event.key.keysym.sym != 0) ReleaseButtonOf(event.key.keysym.sym, -1);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
                pads_.push_back(pad);
                const char* name = SDL_GameControllerName(pad);
                Log::Info(std::string("Gamepad connected: ") + (name ? name : "unnamed"));
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto it = pads_.begin(); it != pads_.end(); ++it) {
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == event.cdevice.which) {
                    SDL_GameControllerClose(*it);
                    pads_.erase(it);
                    break;
                }
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN: PressButtonOf(0, event.cbutton.button); break;
        case SDL_CONTROLLERBUTTONUP: ReleaseButtonOf(0, event.cbutton.button); break;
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

bool SdlInput::PressButtonOf(int32_t key, int padButton) {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return false;
    for (size_t row = 0; row < table_.size(); ++row) {
        if (!RowMatches(table_[row], key, padButton)) continue;
        for (std::string_view path : table_[row].buttons) {
            // A key whose button is not on screen, or is covered, does nothing, quietly: the
            // keyboard is pressed all the time at buttons that come and go.
            if (path.empty() || !UIEventSystem::PressableButton(path)) continue;
            if (!events->PressButton(path, PointerOfRow(row, key))) return false;
            ++buttonClicks_;
            return true;
        }
    }
    return false;
}

void SdlInput::ReleaseButtonOf(int32_t key, int padButton) {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return;
    for (size_t row = 0; row < table_.size(); ++row) {
        if (RowMatches(table_[row], key, padButton)) events->ReleaseButton(PointerOfRow(row, key));
    }
}

void SdlInput::ReleaseHeld() {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return;
    for (size_t row = 0; row < table_.size(); ++row) {
        events->ReleaseButton(kFirstKeyPointer + static_cast<int>(row));
        events->ReleaseButton(kFirstPadPointer + static_cast<int>(row));
    }
}

}  // namespace quorin
