#pragma once

#include <SDL.h>

#include "platform/sdl/SdlInput.h"

namespace quorin {

// The keys and gamepad buttons of the desktop game, and the buttons of the main scene they
// press: arrows and WASD the four directions, Space or Enter the start button of the loading
// panel or the continue button of the result panel (whichever is up), M the music button.
// Escape (quit), F11 (full screen) and F3 (stats) are the window's own, not buttons.
inline constexpr ButtonKey kButtonKeys[] = {
    {SDLK_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, {"Canvas/Layer_mid/btn_up"}},
    {SDLK_w, -1, {"Canvas/Layer_mid/btn_up"}},
    {SDLK_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN, {"Canvas/Layer_mid/btn_down"}},
    {SDLK_s, -1, {"Canvas/Layer_mid/btn_down"}},
    {SDLK_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT, {"Canvas/Layer_mid/btn_left"}},
    {SDLK_a, -1, {"Canvas/Layer_mid/btn_left"}},
    {SDLK_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {"Canvas/Layer_mid/btn_right"}},
    {SDLK_d, -1, {"Canvas/Layer_mid/btn_right"}},
    {SDLK_SPACE, SDL_CONTROLLER_BUTTON_A, {"Canvas/Layer_top/PanelLoad/btn_start", "Canvas/Layer_top/PanelResult/btn_continue"}},
    {SDLK_RETURN, -1, {"Canvas/Layer_top/PanelLoad/btn_start", "Canvas/Layer_top/PanelResult/btn_continue"}},
    {SDLK_KP_ENTER, -1, {"Canvas/Layer_top/PanelLoad/btn_start", "Canvas/Layer_top/PanelResult/btn_continue"}},
    {SDLK_m, -1, {"Canvas/Layer_mid/btn_music"}},
};

}  // namespace quorin
