/*
 * Runs one timed ad at a time: a static call by name starts it, a frame hook ends it once its real
 * time is up, and the player may close it sooner. Starting holds the clock's scaled time and
 * ending releases it. The reward message leaves only from Follow, when a video has run out.
 */
#include "desktop/DesktopAdProvider.h"

#include "platform/bridge/JavaClassBridge.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace quorin {
namespace {

// Expects an ad that shows or is asked for: None would read as "an interstitial".
const char* AdName(DesktopAdProvider::Ad ad) {
    return ad == DesktopAdProvider::Ad::RewardedVideo ? "a rewarded video" : "an interstitial";
}

}  // namespace

std::shared_ptr<DesktopAdProvider> DesktopAdProvider::Install(std::string className) {
    auto provider = std::make_shared<DesktopAdProvider>();
    JavaClassBridge::RegisterClass(std::move(className), provider);
    // The hook holds a weak pointer, so it doesn't keep the provider alive and does nothing once
    // it is gone.
    Runtime::AddStageHook(FrameStage::Input, [weak = std::weak_ptr<DesktopAdProvider>(provider)] {
        if (auto alive = weak.lock()) alive->Follow();
    });
    return provider;
}

DesktopAdProvider::~DesktopAdProvider() {
    if (current_ != Ad::None) FrameClock::HoldScaledTime(false);
}

bool DesktopAdProvider::CallStatic(std::string_view method, std::span<const std::string>) {
    if (method == "ShowInterstitialAds") {
        Show(Ad::Interstitial, kInterstitialSeconds);
    } else if (method == "ShowRewardVideoAds") {
        Show(Ad::RewardedVideo, kRewardedVideoSeconds);
    } else {
        return false;
    }
    // True means the name was known, even when Show dropped the request.
    return true;
}

void DesktopAdProvider::Show(Ad ad, double seconds) {
    if (current_ != Ad::None) {
        Log::Warning(std::string("Ad provider: ") + AdName(current_) + " is showing; " + AdName(ad) +
                     " was not shown.");
        return;
    }
    current_ = ad;
    // Scaled time stands still during the ad, so an end measured on it would never come.
    shownAt_ = FrameClock::UnscaledTimeAsDouble();
    endsAt_ = shownAt_ + seconds;
    FrameClock::HoldScaledTime(true);
    Log::Info(std::string("Ad provider: showing ") + AdName(ad) + ".");
}

void DesktopAdProvider::End() {
    current_ = Ad::None;
    FrameClock::HoldScaledTime(false);
}

bool DesktopAdProvider::Closable() const {
    if (current_ == Ad::RewardedVideo) return true;
    // An interstitial shown at 10 s can be closed from 12 s and ends by itself at 15 s.
    return current_ == Ad::Interstitial && FrameClock::UnscaledTimeAsDouble() >= shownAt_ + kInterstitialCloseAfter;
}

double DesktopAdProvider::SecondsLeft() const {
    if (current_ == Ad::None) return 0;
    const double left = endsAt_ - FrameClock::UnscaledTimeAsDouble();
    return left > 0 ? left : 0;
}

void DesktopAdProvider::Close() {
    // A video whose time is up was watched to the end, even when the close comes before this
    // frame's check.
    Follow();
    // If Follow has just ended the ad, current_ is None and this returns, so nothing ends twice.
    if (!Closable()) return;
    Log::Info(std::string("Ad provider: ") + AdName(current_) + " was closed.");
    End();
}

void DesktopAdProvider::Follow() {
    if (current_ == Ad::None || FrameClock::UnscaledTimeAsDouble() < endsAt_) return;
    // End clears current_, so the kind is kept first; the reward goes out after End, when no ad
    // blocks a new request.
    const Ad finished = current_;
    End();
    if (finished == Ad::RewardedVideo) {
        Log::Info("Ad provider: the rewarded video was watched to the end.");
        JavaClassBridge::SendMessageToScene("QuorinAdManager", "OnRewardAdsCompleted");
    }
}

}  // namespace quorin
