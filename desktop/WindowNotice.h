#pragma once

#include <string_view>

#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"

namespace quorin {

class TextLabel;

// A short line of the desktop window over the game, on a plate across the top of the strip:
// "Paused" while the window was away and a moment after it is back, "Press Escape again to
// quit" while a second Escape would quit, and the like. It sits on a kept root of its own,
// takes no presses, and counts real time, so it shows and goes while the game is held. One
// line at a time: a new one replaces the one shown. Showing a line allocates nothing (the
// label keeps room for kMaxLength bytes).
class WindowNotice : public NodeBehaviour {
public:
    static constexpr size_t kMaxLength = 80;
    static constexpr double kQuitSeconds = 1.5;
    static constexpr double kPausedSeconds = 1.0;
    static constexpr std::string_view kQuitLine = "Press Escape again to quit";
    static constexpr std::string_view kPausedLine = "Paused";

    // Builds the notice, hidden, on a new root kept across scene loads.
    static WindowNotice* Create();

    // Shows the line for that many seconds of real time from now; 0 or less keeps it until
    // the next line or Hide.
    void Show(std::string_view line, double seconds);
    void Hide();
    bool Shown() const;
    std::string_view Line() const;

    // An Escape that would quit: true when the quit question is up (a second Escape within
    // kQuitSeconds), which then goes; otherwise it asks, and gives false.
    bool ConfirmQuit();
    // The window went away (the game holds still, "Paused" stays up) or came back ("Paused"
    // for kPausedSeconds more).
    void SetAway(bool away);

protected:
    void OnFrame() override;

private:
    Handle<TextLabel> label_;
    double hideAt_ = 0;  // real time; 0: no end
};

}  // namespace quorin
