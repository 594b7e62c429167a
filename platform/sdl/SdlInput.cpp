#include "platform/sdl/SdlInput.h"

#include <SDL.h>

#include <algorithm>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIEventSystem.h"

namespace quorin {
namespace {

// Mouse presses are pointer 0; fingers follow it, so one finger and the mouse never mix.
int PointerOfFinger(SDL_FingerID finger) { return 1 + static_cast<int>(finger & 0xFFFF); }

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
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (onAway) onAway(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (onAway) onAway(false);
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
                case SDLK_ESCAPE: Runtime::Quit(); break;
                case SDLK_F11:
                    if (onToggleFullscreen) onToggleFullscreen();
                    break;
                case SDLK_F3:
                    if (onToggleStats) onToggleStats();
                    break;
                default: PressButtonOf(event.key.keysym.sym, -1); break;
            }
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

void SdlInput::PressButtonOf(int32_t key, int padButton) {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return;
    for (const ButtonKey& entry : table_) {
        const bool matches = key != 0 ? entry.key == key : (padButton >= 0 && entry.padButton == padButton);
        if (!matches) continue;
        for (std::string_view path : entry.buttons) {
            // A key whose button is not on screen does nothing, quietly: the keyboard is
            // pressed all the time at buttons that come and go.
            if (path.empty() || !Clickable(path)) continue;
            if (events->ClickButton(path)) ++buttonClicks_;
            return;
        }
    }
}

bool SdlInput::Clickable(std::string_view path) {
    SceneNode* node = UIEventSystem::FindByPath(path);
    if (!node || !node->ActiveInHierarchy()) return false;
    const Button* button = node->GetComponent<Button>();
    return button && button->IsInteractable();
}

}  // namespace quorin
