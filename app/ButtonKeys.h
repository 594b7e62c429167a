#pragma once

#include <SDL.h>

#include <string_view>

#include "desktop/DesktopAdScreen.h"
#include "platform/sdl/SdlInput.h"

namespace quorin {

// The keys and gamepad buttons of the desktop game, and the buttons they press: arrows and WASD
// the four directions, Space or Enter (or the gamepad's A) the close button of an ad, the start
// button of the loading panel or the continue button of the result panel (whichever is up), M
// the music button. Escape (or B) closes or skips an ad; a skip costs the video's reward, so
// Space and Enter, the keys of "go on", never skip. Otherwise Escape quits. F11 (full screen)
// and F3 (stats) are the window's own, not buttons.
inline constexpr std::string_view kStart = "Canvas/Layer_top/PanelLoad/btn_start";
inline constexpr std::string_view kContinue = "Canvas/Layer_top/PanelResult/btn_continue";
inline constexpr ButtonKey kButtonKeys[] = {
    {SDLK_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, {"Canvas/Layer_mid/btn_up"}},
    {SDLK_w, -1, {"Canvas/Layer_mid/btn_up"}},
    {SDLK_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN, {"Canvas/Layer_mid/btn_down"}},
    {SDLK_s, -1, {"Canvas/Layer_mid/btn_down"}},
    {SDLK_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT, {"Canvas/Layer_mid/btn_left"}},
    {SDLK_a, -1, {"Canvas/Layer_mid/btn_left"}},
    {SDLK_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {"Canvas/Layer_mid/btn_right"}},
    {SDLK_d, -1, {"Canvas/Layer_mid/btn_right"}},
    {SDLK_SPACE, SDL_CONTROLLER_BUTTON_A, {DesktopAdScreen::kClosePath, kStart, kContinue}},
    {SDLK_RETURN, -1, {DesktopAdScreen::kClosePath, kStart, kContinue}},
    {SDLK_KP_ENTER, -1, {DesktopAdScreen::kClosePath, kStart, kContinue}},
    {SDLK_m, -1, {"Canvas/Layer_mid/btn_music"}},
    {SDLK_ESCAPE, SDL_CONTROLLER_BUTTON_B, {DesktopAdScreen::kClosePath, DesktopAdScreen::kSkipPath}},
};

}  // namespace quorin
