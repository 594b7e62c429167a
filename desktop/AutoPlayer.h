#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "desktop/ButtonPaths.h"
#include "desktop/DesktopAdScreen.h"
#include "gameplay/KeyController.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"

namespace quorin {

class UIEventSystem;

// A player for demos and soak runs (the launcher's --autoplay): every frame it looks at the
// game and presses its buttons by their node paths (ButtonPaths.h) as keys do
// (UIEventSystem::PressButton, released a moment later, so the press effect shows in the
// window), so each press takes the player's road: the click sound, the press effect, and a
// refusal where something is drawn over the button. It asks UIEventSystem::PressableButton
// first and never presses a button it could not reach. Each of its buttons has a pointer of
// its own, so its presses never end a person's at the same window, nor each other.
//
// What it presses, one button a frame:
//   the tutorial's close button (shown at a first start, over the loading panel), the loading
//     panel's start button and the result panel's continue button, whenever one can be
//     pressed, after a pause of kPanelPause;
//   for the oldest key waiting at the bottom of the strip, the direction button of its type
//     (1 up, 2 down, 3 left, 4 right), after a reaction of kReaction when it had nothing to do,
//     or kNextKey after its last press when keys were already waiting; the press is made
//     while any key of that direction still waits (the game hits the oldest of them), and
//     given up when none does;
//   in the window, an interstitial's close button once it shows, after kPanelPause of real
//     time; a rewarded video is left to run out. Headless, ads run to their end on their own.
// It never asks for an ad and never presses again, stop or music.
//
// The delays are seconds of game (scaled) time, so they stand still while an ad holds the
// game; the hold of a press and the pause before closing an ad are real time. They are drawn
// from the player's own generator, seeded from the run's seed, never from Random: the game's
// own draws are the same with or without it, and one seed replays the same run.
class AutoPlayer : public NodeBehaviour {
public:
    static constexpr std::string_view kRootName = "AutoPlayer";

    struct Span {
        double min;
        double max;
    };
    static constexpr Span kReaction{0.2, 0.45};
    static constexpr Span kNextKey{0.12, 0.22};
    static constexpr Span kPanelPause{0.4, 0.9};
    static constexpr Span kHold{0.05, 0.09};

    struct Options {
        uint32_t seed = 0;
        // The ad screen whose interstitials it closes; none, or closesInterstitials false,
        // leaves every ad to run out. While the screen shows an ad the player waits.
        Handle<DesktopAdScreen> adScreen;
        bool closesInterstitials = false;
    };
    // Builds the player on a new root kept across scene loads; it starts playing at once.
    static AutoPlayer* Create(const Options& options);

    // The presses made so far, by kind.
    struct Presses {
        int directions = 0;
        int starts = 0;
        int continues = 0;
        int adCloses = 0;
        int tutorialCloses = 0;
    };
    const Presses& Pressed() const { return pressed_; }

    // One look at the game: releases the buttons whose hold is over, then at most one press.
    // Every frame runs it; it allocates nothing.
    void Step();

protected:
    void OnFrame() override { Step(); }

private:
    // Buttons by slot: the four directions, then start, continue, the ad's close and the
    // tutorial's.
    enum Slot { kUp, kDown, kLeft, kRight, kStart, kContinue, kClose, kTutorial, kSlotCount };
    // A planned press of a panel's button: due at `at`, when `planned`.
    struct Plan {
        bool planned = false;
        double at = 0;
    };
    // The direction it means to press, and when. The game hits the oldest waiting key of
    // the pressed direction, so the press is worth making while any key of it still waits: in
    // a dense wave the key first seen may run out while another of its kind has just landed.
    struct Target {
        int type = 0;
        double at = 0;
    };
    // A button held down by the player's pointer of that slot, until releaseAt (real time).
    struct Held {
        bool down = false;
        double releaseAt = 0;
    };

    // SplitMix64: small, fast, and ours, so a seed gives the same delays everywhere.
    uint64_t NextBits();
    double Draw(Span span);

    void ReleaseHeld(UIEventSystem& events, double realNow);
    bool AdShown() const;
    void FollowAd(UIEventSystem& events, double realNow);
    // True while the button can be pressed: it is planned, and pressed once due.
    bool PressWhenDue(UIEventSystem& events, Slot slot, std::string_view path, Plan& plan, double now, int& count);
    void PlayKeys(UIEventSystem& events, double now);
    // The oldest key waiting at the bottom, of any type (0) or of that type.
    static KeyController* OldestWaitingKey(int type = 0);
    bool Press(UIEventSystem& events, Slot slot, std::string_view path);

    uint64_t state_ = 0;
    Handle<DesktopAdScreen> adScreen_;
    bool closesInterstitials_ = false;
    Plan start_;
    Plan continue_;
    Plan close_;
    Plan tutorial_;
    Target target_;
    // Nothing to do on the last look: the next key takes a full reaction.
    bool idle_ = true;
    std::array<Held, kSlotCount> held_{};
    Presses pressed_;
};

}  // namespace quorin
