#include "desktop/AutoPlayer.h"

#include <algorithm>
#include <string>

#include "gameplay/QuorinManager.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIEventSystem.h"

namespace quorin {
namespace {

// The player's pointers, one a button, apart from the mouse's, the fingers' and the keys'
// (SdlInput), so that its presses and a person's at the same window never end each other.
constexpr int kFirstPointer = 0x40000;

// Mixed into the seed, so that the player's stream is not the game's for the same seed.
constexpr uint64_t kSeedMix = 0x51554F52494E4250ull;

}  // namespace

AutoPlayer* AutoPlayer::Create(const Options& options) {
    SceneNode* root = SceneNode::Create(std::string(kRootName));
    root->KeepAcrossSceneLoads();
    auto* player = root->AddComponent<AutoPlayer>();
    player->state_ = options.seed ^ kSeedMix;
    player->adScreen_ = options.adScreen;
    player->closesInterstitials_ = options.closesInterstitials;
    return player;
}

uint64_t AutoPlayer::NextBits() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double AutoPlayer::Draw(Span span) {
    // 53 random bits make a double in [0, 1).
    const double unit = static_cast<double>(NextBits() >> 11) * 0x1.0p-53;
    return span.min + (span.max - span.min) * unit;
}

void AutoPlayer::Step() {
    UIEventSystem* events = UIEventSystem::Current();
    if (!events) return;
    const double now = FrameClock::TimeAsDouble();
    const double realNow = FrameClock::UnscaledTimeAsDouble();
    ReleaseHeld(*events, realNow);

    if (AdShown()) {
        // The ad covers the game; what was planned there waits with the game's time.
        FollowAd(*events, realNow);
        return;
    }
    close_ = {};
    if (PressWhenDue(*events, kTutorial, ButtonPaths::kTutorialClose, tutorial_, now, pressed_.tutorialCloses)) return;
    if (PressWhenDue(*events, kStart, ButtonPaths::kStart, start_, now, pressed_.starts)) return;
    if (PressWhenDue(*events, kContinue, ButtonPaths::kContinue, continue_, now, pressed_.continues)) return;
    PlayKeys(*events, now);
}

void AutoPlayer::ReleaseHeld(UIEventSystem& events, double realNow) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        Held& held = held_[static_cast<size_t>(slot)];
        if (!held.down || realNow < held.releaseAt) continue;
        held.down = false;
        events.ReleaseButton(kFirstPointer + slot);
    }
}

bool AutoPlayer::AdShown() const { return adScreen_ && adScreen_->Shown() != DesktopAdProvider::Ad::None; }

void AutoPlayer::FollowAd(UIEventSystem& events, double realNow) {
    const bool closable = closesInterstitials_ && adScreen_->Shown() == DesktopAdProvider::Ad::Interstitial &&
                          UIEventSystem::PressableButton(DesktopAdScreen::kClosePath);
    if (!closable) {
        close_ = {};
        return;
    }
    if (!close_.planned) {
        close_ = {true, realNow + Draw(kPanelPause)};
        return;
    }
    if (realNow < close_.at) return;
    close_ = {};
    if (Press(events, kClose, DesktopAdScreen::kClosePath)) ++pressed_.adCloses;
}

bool AutoPlayer::PressWhenDue(UIEventSystem& events, Slot slot, std::string_view path, Plan& plan, double now,
                              int& count) {
    if (!UIEventSystem::PressableButton(path)) {
        plan = {};
        return false;
    }
    if (!plan.planned) {
        plan = {true, now + Draw(kPanelPause)};
        return true;
    }
    if (now < plan.at) return true;
    plan = {};
    if (Press(events, slot, path)) ++count;
    return true;
}

KeyController* AutoPlayer::OldestWaitingKey(int type) {
    for (const Handle<RectLayout>& rect : QuorinManager::Instance()->activesKey) {
        RectLayout* layout = rect.get();
        auto* key = layout ? layout->Node()->GetComponent<KeyController>() : nullptr;
        if (key && key->IsReadyToHit() && (type == 0 || key->GetKeyType() == type)) return key;
    }
    return nullptr;
}

void AutoPlayer::PlayKeys(UIEventSystem& events, double now) {
    if (target_.type != 0) {
        if (!OldestWaitingKey(target_.type)) {
            target_ = {};
        } else if (now < target_.at) {
            return;
        } else {
            const auto slot = static_cast<Slot>(target_.type - 1);
            target_ = {};
            // A key of this type waits, so the press hits (the game takes the oldest such key).
            if (Press(events, slot, ButtonPaths::kDirections[static_cast<size_t>(slot)])) ++pressed_.directions;
            return;
        }
    }
    KeyController* key = OldestWaitingKey();
    const int type = key ? key->GetKeyType() : 0;
    if (type < 1 || type > 4 ||
        !UIEventSystem::PressableButton(ButtonPaths::kDirections[static_cast<size_t>(type - 1)])) {
        // Nothing waits, or a panel covers the buttons.
        idle_ = true;
        return;
    }
    const double delay = Draw(idle_ ? kReaction : kNextKey);
    idle_ = false;
    target_ = {type, now + delay};
}

bool AutoPlayer::Press(UIEventSystem& events, Slot slot, std::string_view path) {
    // Checked again: the player never presses what it cannot reach, so it is never refused.
    if (!UIEventSystem::PressableButton(path)) return false;
    const bool clicked = events.PressButton(path, kFirstPointer + slot);
    // Held either way: a press handler that hid the button leaves the press down all the same.
    held_[static_cast<size_t>(slot)] = {true, FrameClock::UnscaledTimeAsDouble() + Draw(kHold)};
    return clicked;
}

}  // namespace quorin
