#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/bridge/JavaClassProvider.h"

namespace quorin {

// The desktop build's ad provider, standing where the phone's ad class stands: it answers
// "ShowInterstitialAds" and "ShowRewardVideoAds". An interstitial shows for five seconds and
// may be closed after two; a rewarded video plays for five seconds and may be skipped at any
// time. A video watched to the end reports its reward with the message call
// "OnRewardAdsCompleted" to the node "QuorinAdManager", as the phone's ad class does; a video
// closed early gives no reward, and no report at all.
//
// While an ad is up the game stands still behind it, as a phone app behind the ad's activity:
// the clock's scaled time is held (FrameClock::HoldScaledTime). The time scale itself stays
// the game's: a StopGame or StartGame while the ad is up is what holds once it closes, and an
// ad that closes gives back nothing but time, so it can neither restart a stopped game nor
// undo a stop.
//
// Ads run on real (unscaled) time. One ad shows at a time: a request while one shows is logged
// and dropped, as an ad network refuses a second ad. DesktopAdScreen draws the ad and closes it
// on the player's word; headless, every ad runs to its end.
class DesktopAdProvider : public JavaClassProvider {
public:
    enum class Ad { None, Interstitial, RewardedVideo };
    static constexpr double kInterstitialSeconds = 5;
    static constexpr double kInterstitialCloseAfter = 2;
    static constexpr double kRewardedVideoSeconds = 5;

    // Registers a provider under the host class name the game's settings give, and lets it
    // follow the frames. Like every registration, it goes with a world reset.
    static std::shared_ptr<DesktopAdProvider> Install(std::string className);
    // A provider that goes while an ad shows gives the game its time back.
    ~DesktopAdProvider() override;

    bool CallStatic(std::string_view method, std::span<const std::string> arguments) override;

    Ad Current() const { return current_; }
    // The length of the ad showing; 0 when none shows.
    double Seconds() const { return current_ == Ad::None ? 0 : endsAt_ - shownAt_; }
    // Time left of the ad showing; 0 when none shows.
    double SecondsLeft() const;
    // Whether the player may close the ad now: an interstitial once it has shown for two
    // seconds, a video at any time (a skip). False when none shows.
    bool Closable() const;
    // The player closes the ad, when Closable(). An unfinished rewarded video earns nothing;
    // one whose time is up has earned its reward.
    void Close();

private:
    void Show(Ad ad, double seconds);
    void Follow();

    void End();

    Ad current_ = Ad::None;
    double shownAt_ = 0;
    double endsAt_ = 0;
};

}  // namespace quorin
