#pragma once

#include <string>
#include <string_view>

namespace quorin {

class SceneNode;

// What the window shows when the game cannot be played at all (GameManager::cannotBePlayed):
// the line's words on a dark screen over the dead scene, broken to fit the portrait canvas,
// with how to leave. It sits on a kept root drawn after every other but the window's own
// line (WindowNotice, which asks before quitting), and takes every press.
class UnplayableNotice {
public:
    // Builds and shows it; the root it made.
    static SceneNode* Show(std::string_view line);
    // The words shown for a line: what follows "cannot be played: ", up to "; the lines above",
    // as short lines of at most `width` characters, then the way out.
    static std::string ScreenText(std::string_view line, size_t width = 26);
};

}  // namespace quorin
