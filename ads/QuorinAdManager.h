#pragma once

#include "core/Singleton.h"

namespace quorin {

// The game's only way to advertising: asks the host's ad class (named by the "adClassName"
// setting) to show an interstitial or a rewarded video, and turns the host's report of a
// watched video into the event "OnRewardAds". The host calls back by a message to the node
// "QuorinAdManager", the node that Instance() makes. Settings that name no ad class turn ads
// off, with one warning; nothing else is kept between calls.
class QuorinAdManager : public Singleton<QuorinAdManager> {
public:
    // Requests an interstitial on half of the calls (draws 0 to 2 of 0 to 5).
    void RandomShowAd();
    void OnShowInterstitialAd();
    void OnShowRewardedVideoAd();
    // Called by the host once a rewarded video has been watched to the end. Every call
    // triggers "OnRewardAds"; its listeners decide whether a reward was pending.
    void OnRewardAdsCompleted();

private:
    void CallAdClass(const char* method);
    bool toldAdsOff_ = false;
};

}  // namespace quorin
