#pragma once

#include <SDL.h>

#include <string_view>

#include "desktop/ButtonPaths.h"
#include "desktop/DesktopAdScreen.h"
#include "platform/sdl/SdlInput.h"

namespace quorin {

// The keys and gamepad buttons of the desktop game, and the buttons they press: arrows and WASD
// the four directions, Space or Enter (or the gamepad's A) the close button of an ad, the start
// button of the loading panel or the continue button of the result panel (whichever is up), M
// the music button. Escape (or B) closes or skips an ad; a skip costs the video's reward, so
// Space and Enter, the keys of "go on", never skip. Otherwise Escape quits. F11 (full screen)
// and F3 (stats) are the window's own, not buttons.
inline constexpr ButtonKey kButtonKeys[] = {
    {SDLK_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, {ButtonPaths::kUp}},
    {SDLK_w, -1, {ButtonPaths::kUp}},
    {SDLK_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN, {ButtonPaths::kDown}},
    {SDLK_s, -1, {ButtonPaths::kDown}},
    {SDLK_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT, {ButtonPaths::kLeft}},
    {SDLK_a, -1, {ButtonPaths::kLeft}},
    {SDLK_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {ButtonPaths::kRight}},
    {SDLK_d, -1, {ButtonPaths::kRight}},
    {SDLK_SPACE, SDL_CONTROLLER_BUTTON_A, {DesktopAdScreen::kClosePath, ButtonPaths::kStart, ButtonPaths::kContinue}},
    {SDLK_RETURN, -1, {DesktopAdScreen::kClosePath, ButtonPaths::kStart, ButtonPaths::kContinue}},
    {SDLK_KP_ENTER, -1, {DesktopAdScreen::kClosePath, ButtonPaths::kStart, ButtonPaths::kContinue}},
    {SDLK_m, -1, {ButtonPaths::kMusic}},
    {SDLK_ESCAPE, SDL_CONTROLLER_BUTTON_B, {DesktopAdScreen::kClosePath, DesktopAdScreen::kSkipPath}},
};

}  // namespace quorin
