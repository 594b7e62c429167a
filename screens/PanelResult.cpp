/*
 * Fills the result panel with score, title, key counts and stars each time it is enabled, and
 * leads its buttons back into play. Replay, continue and the ad reward all go through
 * AgainGameHandel, which hides the panel, initialises the current level and sends ResetGame. The
 * ad path has two halves: OnAdHandel raises restGame and makes the request, and a later
 * OnRewardAds event goes on only if it finds that flag set.
 */
#include "screens/PanelResult.h"

#include <string>

#include "core/App.h"
#include "core/EventManager.h"
#include "core/ResPath.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "panels/PanelManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/TextLabel.h"

namespace quorin {

void PanelResult::OnCreated() {
    // A part missing from the template leaves its handle absent, and the code that fills the panel
    // skips it.
    if (SceneNode* score = Node()->Find("text_score")) text_score = score->GetComponent<TextLabel>();
    if (SceneNode* title = Node()->Find("text_title")) text_title = title->GetComponent<TextLabel>();
    if (SceneNode* keys = Node()->Find("text_keys")) text_keys = keys->GetComponent<TextLabel>();
    constexpr const char* kStars[] = {"star_1/on", "star_2/on", "star_3/on"};
    for (int i = 0; i < 3; ++i) starsOn[i] = Node()->Find(kStars[i]);
}

int PanelResult::StarsFor(int hit, int missed) {
    const int judged = hit + missed;
    if (judged <= 0) return 3;
    // In whole keys, so that 19 of 20 is exactly 95 %.
    if (hit * 100 >= judged * 95) return 3;
    // 16 of 20 compares 1600 with 1600 and earns two stars; 15 of 20 gives 1500 and falls through
    // to one.
    if (hit * 100 >= judged * 80) return 2;
    return 1;
}

void PanelResult::ShowLevelSummary() {
    Handle<LevelManager> levels = App::levelMgr();
    Handle<QuorinManager> keys = QuorinManager::Instance();
    // Without a QuorinManager both counts read 0, which StarsFor turns into three stars.
    const int hit = keys ? keys->LevelKeysHit() : 0;
    const int missed = keys ? keys->LevelKeysMissed() : 0;
    if (text_title) {
        const std::string level = "Level " + NumberText::General(levels->levelEnded);
        text_title->text = App::GameMgr()->isWin ? level + " cleared!" : level;
    }
    if (text_keys) {
        text_keys->text = NumberText::General(hit) + (hit == 1 ? " key hit · " : " keys hit · ") +
                          NumberText::General(missed) + " missed";
    }
    const int stars = StarsFor(hit, missed);
    for (int i = 0; i < 3; ++i) {
        // Sets all three either way: two stars light indexes 0 and 1 and switch 2 off, so none
        // stays lit from an earlier show.
        if (starsOn[i]) starsOn[i]->SetActive(i < stars);
    }
}

void PanelResult::OnEnabled() {
    App::GameMgr()->isReward = false;
    App::EventMgr()->AddListener("OnRewardAds", EventHandler(this, &PanelResult::OnEventOnRewardAdsHanel));
    if (text_score) text_score->text = NumberText::General(App::levelMgr()->currentScore);
    ShowLevelSummary();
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
    // Only replay refreshes the UI here, after ResetGame has been sent; continue and the reward
    // path do not.
    App::levelMgr()->UpdateUI();
}

void PanelResult::OnContinueHandel() { AgainGameHandel(); }

void PanelResult::OnAdHandel() {
    Handle<GameManager> game = App::GameMgr();
    // Only the reward itself keeps the score: a video closed before its end sends nothing, and
    // the next level must then start from 0 as the ad screen tells the player.
    game->restGame = true;
    // The flag is already up, so a reward sent from within this call is accepted too.
    game->OnAdHandel();
}

void PanelResult::OnBtnClick() {}

void PanelResult::OnEventOnRewardAdsHanel(const EventArgs&) {
    Handle<GameManager> game = App::GameMgr();
    if (!game->restGame) return;
    // Cleared before play resumes, so a second reward event for the same request is ignored.
    game->restGame = false;
    // Set ahead of AgainGameHandel, so that InitLevel and the ResetGame listeners run with it in
    // place.
    App::levelMgr()->isRestartGame = true;
    AgainGameHandel();
}

QUORIN_REGISTER_BEHAVIOUR(PanelResult, .Method("OnAgainHandel", &PanelResult::OnAgainHandel)
                                           .Method("OnContinueHandel", &PanelResult::OnContinueHandel)
                                           .Method("OnAdHandel", &PanelResult::OnAdHandel)
                                           .Method("OnBtnClick", &PanelResult::OnBtnClick));

}  // namespace quorin
