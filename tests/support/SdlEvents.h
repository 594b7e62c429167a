#pragma once

#include <SDL.h>

namespace quorin::testing {

// The place of a key of a US (QWERTY) keyboard, as SDL reports it with the key's code.
inline SDL_Scancode QwertyPlace(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - SDLK_a));
    if (key & SDLK_SCANCODE_MASK) return static_cast<SDL_Scancode>(key & ~SDLK_SCANCODE_MASK);
    switch (key) {
        case SDLK_RETURN: return SDL_SCANCODE_RETURN;
        case SDLK_ESCAPE: return SDL_SCANCODE_ESCAPE;
        case SDLK_SPACE: return SDL_SCANCODE_SPACE;
        case SDLK_SEMICOLON: return SDL_SCANCODE_SEMICOLON;
        default: return SDL_SCANCODE_UNKNOWN;
    }
}

// A key going down on a keyboard of any layout: the character it types and its place.
inline SDL_Event KeyAt(SDL_Keycode key, SDL_Scancode place, bool down = true, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = place;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

// A key of a US keyboard going down, and coming up.
inline SDL_Event Key(SDL_Keycode key) { return KeyAt(key, QwertyPlace(key)); }
inline SDL_Event KeyUp(SDL_Keycode key) { return KeyAt(key, QwertyPlace(key), false); }
// SDL's repeats of a key held down.
inline SDL_Event KeyRepeat(SDL_Keycode key) { return KeyAt(key, QwertyPlace(key), true, true); }

// A button of a gamepad going down or up; `pad` is the joystick instance id it comes from.
inline SDL_Event PadButton(SDL_GameControllerButton button, bool down = true, SDL_JoystickID pad = 0) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.which = pad;
    event.cbutton.button = static_cast<Uint8>(button);
    event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

}  // namespace quorin::testing
