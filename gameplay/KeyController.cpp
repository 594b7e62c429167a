#include "gameplay/KeyController.h"

#include "core/App.h"
#include "core/EventManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"
#include "sound/SoundManager.h"
#include "util/UIManager.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(KeyController);

void KeyController::OnCreated() {
    keySprite = Node()->GetComponent<ImageView>();
    keyRect = Node()->GetComponent<RectLayout>();
    // Room for what a hit or a miss tells, made with the node (as the pool grows) rather than
    // at its first hit in play.
    feedbackArgs_.resize(3);
}

void KeyController::OnEnabled() { readyToHit = false; }

// Going back to the pool deactivates the node: the key that had it is over.
void KeyController::OnDisabled() { ++life_; }

void KeyController::InitData(int type) {
    // Face index 2 gives keyType 3; 0 stays the value of a key not yet set up.
    keyType = type + 1;
    if (keySprite) App::uiMgr()->UpdateUI(QuorinManager::Instance()->keySpritesList, keySprite, type);
}

void KeyController::SetAsReadyToHit() { readyToHit = true; }

void KeyController::Announce(const char* eventName) {
    Handle<EventManager> events = App::EventMgr();
    if (!events || !events->eventDictionary.contains(std::string_view(eventName))) return;
    const Vec2 at = keyRect ? keyRect->AnchoredPosition() : Vec2{};
    if (feedbackArgs_.size() != 3) feedbackArgs_.resize(3);
    feedbackArgs_[0] = keyType;
    feedbackArgs_[1] = at.x;
    feedbackArgs_[2] = at.y;
    events->TriggerEvent(eventName, feedbackArgs_);
}

void KeyController::OnHitSuccess() {
    App::SoundMgr()->PlaySFX("pickup", 1);
    readyToHit = false;
    // Where the key was, before the pool takes it.
    Announce("OnSuccess");
    Handle<QuorinManager> keys = QuorinManager::Instance();
    ++keys->keysHit;
    keys->RecycleKey(keyRect);
    Log::Info("OnSuccess");
}

void KeyController::OnMiss() {
    App::SoundMgr()->PlaySFX("wink", 1);
    readyToHit = false;
    ++QuorinManager::Instance()->keysMissed;
    Log::Info("OnMiss");
    Announce("OnMiss");
}

}  // namespace quorin
