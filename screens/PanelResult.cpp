#include "screens/PanelResult.h"

#include "core/App.h"
#include "core/EventManager.h"
#include "core/ResPath.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "panels/PanelManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/TextLabel.h"

namespace quorin {

void PanelResult::OnCreated() {
    if (SceneNode* score = Node()->Find("text_score")) text_score = score->GetComponent<TextLabel>();
}

void PanelResult::OnEnabled() {
    App::GameMgr()->isReward = false;
    App::EventMgr()->AddListener("OnRewardAds", EventHandler(this, &PanelResult::OnEventOnRewardAdsHanel));
    if (text_score) text_score->text = NumberText::General(App::levelMgr()->currentScore);
}

void PanelResult::OnDisabled() { RemoveRewardListener(); }

void PanelResult::OnDestroyed() { RemoveRewardListener(); }

void PanelResult::RemoveRewardListener() {
    // A registry not yet filled in this world holds no listener of ours; reading it would make
    // the managers (or, in a teardown, warn about each one).
    if (!App::IsFilled()) return;
    if (Handle<EventManager> events = App::EventMgr())
        events->RemoveListener("OnRewardAds", EventHandler(this, &PanelResult::OnEventOnRewardAdsHanel));
}

void PanelResult::AgainGameHandel() {
    App::PanelMgr()->HideDicPanel(ResPath::Panel_result);
    Handle<LevelManager> levels = App::levelMgr();
    levels->InitLevel(levels->currentLevel);
    App::EventMgr()->TriggerEvent("ResetGame", EventManager::NoArgs());
}

void PanelResult::OnAgainHandel() {
    AgainGameHandel();
    App::levelMgr()->UpdateUI();
}

void PanelResult::OnContinueHandel() { AgainGameHandel(); }

void PanelResult::OnAdHandel() {
    Handle<GameManager> game = App::GameMgr();
    // Only the reward itself keeps the score: a video closed before its end sends nothing, and
    // the next level must then start from 0 as the ad screen tells the player.
    game->restGame = true;
    game->OnAdHandel();
}

void PanelResult::OnBtnClick() {}

void PanelResult::OnEventOnRewardAdsHanel(const EventArgs&) {
    Handle<GameManager> game = App::GameMgr();
    if (!game->restGame) return;
    game->restGame = false;
    App::levelMgr()->isRestartGame = true;
    AgainGameHandel();
}

QUORIN_REGISTER_BEHAVIOUR(PanelResult, .Method("OnAgainHandel", &PanelResult::OnAgainHandel)
                                           .Method("OnContinueHandel", &PanelResult::OnContinueHandel)
                                           .Method("OnAdHandel", &PanelResult::OnAdHandel)
                                           .Method("OnBtnClick", &PanelResult::OnBtnClick));

}  // namespace quorin
