/*
 * Forwards ad requests to a Java class by name and announces finished rewarded videos inside the
 * game. Both show methods go through CallAdClass, which either makes the static call or drops the
 * request.
 */
#include "ads/QuorinAdManager.h"

#include <string>

#include "core/App.h"
#include "core/EventManager.h"
#include "platform/bridge/JavaClassBridge.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/storage/Settings.h"

namespace quorin {

// Messages find these methods by the quoted strings, so a string must stay as it is even when its
// C++ method is renamed.
QUORIN_REGISTER_BEHAVIOUR(QuorinAdManager, .Method("RandomShowAd", &QuorinAdManager::RandomShowAd)
                                               .Method("OnShowInterstitialAd", &QuorinAdManager::OnShowInterstitialAd)
                                               .Method("OnShowRewardedVideoAd", &QuorinAdManager::OnShowRewardedVideoAd)
                                               .Method("OnRewardAdsCompleted", &QuorinAdManager::OnRewardAdsCompleted));

void QuorinAdManager::RandomShowAd() {
    // The upper bound is exclusive: a draw of 3, 4 or 5 ends the call with no request and no log
    // line.
    if (Random::Range(0, 6) <= 2) OnShowInterstitialAd();
}

// The class is named from the setting at every request, so a changed setting takes effect
// at the next one. Settings that name none turn ads off, said once.
void QuorinAdManager::CallAdClass(const char* method) {
    const std::string adClass = Settings::AdClassName();
    if (adClass.empty()) {
        if (!toldAdsOff_) Log::Warning("Ads are off: the settings name no ad class");
        // Never cleared, so later requests without a class are dropped silently.
        toldAdsOff_ = true;
        return;
    }
    JavaClassBridge::CallStatic(adClass, method);
}

void QuorinAdManager::OnShowInterstitialAd() {
    Log::Info("OnShowInterstitialAd");
    CallAdClass("ShowInterstitialAds");
}

void QuorinAdManager::OnShowRewardedVideoAd() { CallAdClass("ShowRewardVideoAds"); }

void QuorinAdManager::OnRewardAdsCompleted() {
    Log::Info("Reward ad was completed successfully.");
    App::EventMgr()->TriggerEvent("OnRewardAds", EventManager::NoArgs());
}

}  // namespace quorin
