#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/bridge/JavaClassProvider.h"

namespace quorin {

// The desktop build's ad provider, standing where the phone's ad class stands: it answers
// "ShowInterstitialAds" and "ShowRewardVideoAds". An interstitial shows for a few seconds; a
// rewarded video plays for five seconds and, watched to the end, reports its reward with the
// message call "OnRewardAdsCompleted" to the node "QuorinAdManager", as the phone's ad class
// does. Closing a video early gives no reward, and no report at all.
//
// Ads run on real (unscaled) time, so they play on while the game is stopped. One ad shows at
// a time: a request while one shows is logged and dropped, as an ad network refuses a second
// ad. The window draws the ad from Current() and SecondsLeft() and closes it on the player's
// word; headless, every ad runs to its end.
class DesktopAdProvider : public JavaClassProvider {
public:
    enum class Ad { None, Interstitial, RewardedVideo };
    static constexpr double kInterstitialSeconds = 3;
    static constexpr double kRewardedVideoSeconds = 5;

    // Registers a provider under the host class name the game's settings give, and lets it
    // follow the frames. Like every registration, it goes with a world reset.
    static std::shared_ptr<DesktopAdProvider> Install(std::string className);

    bool CallStatic(std::string_view method, std::span<const std::string> arguments) override;

    Ad Current() const { return current_; }
    // Time left of the ad showing; 0 when none shows.
    double SecondsLeft() const;
    // The player closes the ad. An unfinished rewarded video earns nothing; one whose time is
    // up has earned its reward.
    void Close();

private:
    void Show(Ad ad, double seconds);
    void Follow();

    Ad current_ = Ad::None;
    double endsAt_ = 0;
};

}  // namespace quorin
