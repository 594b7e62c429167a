/*
 * Keeps the loading panel either waiting or filling, and hands over to the level start when the
 * fill ends. Enabling resets it to waiting; a press of btn_start switches it over and starts a
 * frame task that measures the elapsed time. UpdateUI events keep the level text current while the
 * panel is enabled.
 */
#include "screens/PanelLoad.h"

#include "core/App.h"
#include "core/EventManager.h"
#include "gameplay/LevelManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextLabel.h"
#include "platform/ui/UIEventSystem.h"
#include "sound/SoundManager.h"

namespace quorin {

void PanelLoad::OnCreated() {
    if (SceneNode* bar = Node()->Find("progress/bar")) progressbar = bar->GetComponent<ImageView>();
    btn_start = Node()->Find("btn_start");
    if (SceneNode* level = Node()->Find("text_level")) text_level = level->GetComponent<TextLabel>();
}

void PanelLoad::OnEnabled() {
    if (progressbar) progressbar->fillFraction = 0;
    ChangeStatue(true);
    if (!text_level) return;
    App::EventMgr()->AddListener("UpdateUI", EventHandler(this, &PanelLoad::OnEventUpdateUIHanel));
    // The level may have changed while the panel was disabled and not listening, so the text is
    // brought up to date at once.
    OnEventUpdateUIHanel(EventManager::NoArgs());
}

void PanelLoad::OnDisabled() { RemoveListener(); }

void PanelLoad::OnDestroyed() { RemoveListener(); }

void PanelLoad::RemoveListener() {
    if (!App::IsFilled()) return;
    if (Handle<EventManager> events = App::EventMgr())
        events->RemoveListener("UpdateUI", EventHandler(this, &PanelLoad::OnEventUpdateUIHanel));
}

void PanelLoad::OnEventUpdateUIHanel(const EventArgs&) {
    Handle<LevelManager> levels = App::levelMgr();
    // levelShown_ starts at -1, so level 0 passes this test once and blanks the text; after that
    // an unchanged level builds no new string.
    if (!text_level || !levels || levels->currentLevel == levelShown_) return;
    levelShown_ = levels->currentLevel;
    text_level->text = levelShown_ > 0 ? "Level " + NumberText::General(levelShown_) : "";
}

void PanelLoad::ChangeStatue(bool isStart) {
    if (btn_start) btn_start->SetActive(isStart);
    if (progressbar) {
        if (SceneNode* group = progressbar->Node()->Parent()) group->SetActive(!isStart);
    }
}

void PanelLoad::OnBtnClick() {
    if (Handle<SoundManager> sound = App::SoundMgr()) sound->PlaySFX("click", 1);
    SceneNode* selected = UIEventSystem::SelectedControl();
    if (!selected || selected->Name() != "btn_start") return;
    ChangeStatue(false);
    StartTask(UpdateProgressBar());
}

FrameTask PanelLoad::UpdateProgressBar() {
    const double startTime = FrameClock::TimeAsDouble();
    double elapsedTime = 0;
    do {
        // With frames of 0.5 s the bar reads 0, 0, 1/3, 2/3 and then 1 as the level is started: a
        // measure of exactly 1.5 already ends the loop.
        if (progressbar) progressbar->fillFraction = static_cast<float>(elapsedTime / kFillDuration);
        elapsedTime = FrameClock::TimeAsDouble() - startTime;
        co_await NextFrame{};
    } while (elapsedTime < kFillDuration);
    if (progressbar) progressbar->fillFraction = 1;
    if (Handle<LevelManager> levels = App::levelMgr()) StartTask(levels->StartLevelAfterLoad());
}

QUORIN_REGISTER_BEHAVIOUR(PanelLoad, .Method("OnBtnClick", &PanelLoad::OnBtnClick));

}  // namespace quorin
