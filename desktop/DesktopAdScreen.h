#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "desktop/DesktopAdProvider.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"

namespace quorin {

class Button;
class FadeGroup;
class ImageView;
class SceneNode;
class TextLabel;

// The screens of the desktop ad provider, drawn over the game as the phone's ad activity
// would be: the game dimmed under a card with a title, an advert playing on a little stage, a
// progress bar, a countdown and the ad's button. An interstitial's close button appears once
// it may be closed (two seconds in); a rewarded video counts down with a skip button from the
// start (a skip earns nothing).
//
// The screen is a kept root, moved behind every other root when an ad opens, so it is drawn
// last, on top. Its dimming image covers the canvas and takes every press, so the pointer
// reaches only the ad's buttons, and keys too, since a key presses a button only where the
// pointer could. It follows the provider at the end of every frame (the Render stage, before
// drawing), on real time, so it counts down while the game stands still, and whatever opened
// or closed an ad during a frame is on screen, and blocks input, from that frame's drawing on.
//
// Sprites come from the scenes' sprite source when an ad opens, by their path in the game's
// resource folder ("Sprites/ad_panel"), so the screen has them whether or not the UI archive
// loaded; without them it is drawn in plain colours, with words on its buttons.
class DesktopAdScreen : public NodeBehaviour {
public:
    static constexpr std::string_view kRootName = "DesktopAdScreen";
    // The ad's buttons, for the key table.
    static constexpr std::string_view kClosePath = "DesktopAdScreen/Panel/btn_close";
    static constexpr std::string_view kSkipPath = "DesktopAdScreen/Panel/btn_skip";

    // Builds the screen, hidden, on a new root kept across scene loads.
    static DesktopAdScreen* Create(std::weak_ptr<DesktopAdProvider> provider);

    // The ad on screen (None while hidden).
    DesktopAdProvider::Ad Shown() const { return shown_; }
    // Whether Escape belongs to the ad rather than to quitting: while one is up, and for
    // kEscapeGraceSeconds of real time after it went. An interstitial ends by itself, so an
    // Escape meant to close it may land just after; it must not end the game.
    static constexpr double kEscapeGraceSeconds = 0.75;
    bool HoldsEscape() const;
    // The countdown's words as they are now ("Reward in 3").
    std::string_view CountdownText() const;

protected:
    void OnDestroyed() override;

private:
    void Build();
    void Follow();
    void Open(DesktopAdProvider::Ad ad);
    void Update(const DesktopAdProvider& provider);
    // Rewrites the countdown when its words (one of the screen's own literals) or its number
    // (0 for none) change.
    void WriteCountdown(std::string_view words, int number);
    void ClosePressed();

    std::weak_ptr<DesktopAdProvider> provider_;
    int hook_ = 0;
    DesktopAdProvider::Ad shown_ = DesktopAdProvider::Ad::None;
    double closedAt_ = -kEscapeGraceSeconds;  // real time when the last ad went
    const char* countdownWords_ = nullptr;
    int countdownNumber_ = -1;
    int dancerFrame_ = -1;

    Handle<FadeGroup> fade_;
    Handle<ImageView> panel_;
    Handle<ImageView> stage_;
    Handle<ImageView> logo_;
    Handle<ImageView> dancer_;
    Handle<ImageView> progressFrame_;
    Handle<ImageView> progressBar_;
    Handle<TextLabel> title_;
    Handle<TextLabel> countdown_;
    Handle<TextLabel> slogan_;
    Handle<SceneNode> close_;
    Handle<SceneNode> skip_;
    Handle<ImageView> closeImage_;
    Handle<ImageView> skipImage_;
    Handle<TextLabel> closeWord_;
    Handle<TextLabel> skipWord_;
    std::array<Handle<SpriteAsset>, 4> dancers_;
};

}  // namespace quorin
