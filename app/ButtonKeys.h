#pragma once

#include <SDL.h>

#include <string_view>

#include "desktop/ButtonPaths.h"
#include "desktop/DesktopAdScreen.h"
#include "platform/sdl/SdlInput.h"

namespace quorin {

// The keys and gamepad buttons of the desktop game, and the buttons they press: arrows and WASD
// the four directions, Space or Enter (or the gamepad's A) the close button of an ad or of the
// tutorial, the start button of the loading panel or the continue button of the result panel
// (whichever is up), M the music button. Escape (or B) closes or skips an ad, or closes the
// tutorial; a skip costs the video's reward, so Space and Enter, the keys of "go on", never
// skip. Otherwise Escape quits. F11 (full screen)
// and F3 (stats) are the window's own, not buttons.
//
// WASD are places on the keyboard (scancodes), a cross under the left hand on any layout (Z Q
// S D on a French keyboard); the other keys are the characters they type (key codes), M as the
// M of music wherever the layout puts it.
inline constexpr ButtonKey kButtonKeys[] = {
    {.key = SDLK_UP, .padButton = SDL_CONTROLLER_BUTTON_DPAD_UP, .buttons = {ButtonPaths::kUp}},
    {.scancode = SDL_SCANCODE_W, .buttons = {ButtonPaths::kUp}},
    {.key = SDLK_DOWN, .padButton = SDL_CONTROLLER_BUTTON_DPAD_DOWN, .buttons = {ButtonPaths::kDown}},
    {.scancode = SDL_SCANCODE_S, .buttons = {ButtonPaths::kDown}},
    {.key = SDLK_LEFT, .padButton = SDL_CONTROLLER_BUTTON_DPAD_LEFT, .buttons = {ButtonPaths::kLeft}},
    {.scancode = SDL_SCANCODE_A, .buttons = {ButtonPaths::kLeft}},
    {.key = SDLK_RIGHT, .padButton = SDL_CONTROLLER_BUTTON_DPAD_RIGHT, .buttons = {ButtonPaths::kRight}},
    {.scancode = SDL_SCANCODE_D, .buttons = {ButtonPaths::kRight}},
    {.key = SDLK_SPACE,
     .padButton = SDL_CONTROLLER_BUTTON_A,
     .buttons = {DesktopAdScreen::kClosePath, ButtonPaths::kTutorialClose, ButtonPaths::kStart, ButtonPaths::kContinue}},
    {.key = SDLK_RETURN, .buttons = {DesktopAdScreen::kClosePath, ButtonPaths::kTutorialClose, ButtonPaths::kStart, ButtonPaths::kContinue}},
    {.key = SDLK_KP_ENTER, .buttons = {DesktopAdScreen::kClosePath, ButtonPaths::kTutorialClose, ButtonPaths::kStart, ButtonPaths::kContinue}},
    {.key = SDLK_m, .buttons = {ButtonPaths::kMusic}},
    {.key = SDLK_ESCAPE,
     .padButton = SDL_CONTROLLER_BUTTON_B,
     .buttons = {DesktopAdScreen::kClosePath, DesktopAdScreen::kSkipPath, ButtonPaths::kTutorialClose}},
};

}  // namespace quorin
