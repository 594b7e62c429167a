#pragma once

#include <algorithm>
#include <chrono>
#include <string>

namespace quorin {

// The run's play in one line, headed by who played ("Autoplay" for the bot, "Played" for a
// person): the session's wins and key tallies, the level being played with its score, the
// frames and the game (scaled) time, the seed that replays it. The window, headless and
// browser runs print it alike, so their runs can be compared.
std::string PlaySummary(const char* player, int frames);
// Prints it on stdout, flushed.
void PrintPlaySummary(const char* player, int frames);

// The time each frame of a window (or the browser's page) steps. A person's game runs on real
// time. The bot's runs on the fixed frame time of a headless run (its ads too), paced to real
// time: at most one frame per frame time's worth of real time, whatever the display's rate,
// and a late frame is not made up for with a burst of frames.
class WindowPacer {
public:
    static constexpr double kBotFrameSeconds = 1.0 / 60.0;
    explicit WindowPacer(bool fixedStep) : fixedStep_(fixedStep) {}

    // The seconds the frame due now steps; 0 while none is due yet.
    double Due() {
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        if (!fixedStep_) return seconds;
        owed_ += seconds;
        if (owed_ < kBotFrameSeconds) return 0;
        owed_ = std::min(owed_ - kBotFrameSeconds, kBotFrameSeconds);
        return kBotFrameSeconds;
    }
    // After a pause: the time away is not stepped.
    void Restart() { last_ = Clock::now(); }

private:
    using Clock = std::chrono::steady_clock;
    bool fixedStep_;
    Clock::time_point last_ = Clock::now();
    double owed_ = 0;
};

}  // namespace quorin
