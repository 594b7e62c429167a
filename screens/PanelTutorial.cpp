/*
 * Answers a click with a sound and, when the selected control is the close button, raises an
 * event; nothing here hides the panel itself.
 */
#include "screens/PanelTutorial.h"

#include "core/App.h"
#include "core/EventManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/UIEventSystem.h"
#include "sound/SoundManager.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(PanelTutorial, .Method("OnBtnClick", &PanelTutorial::OnBtnClick));

void PanelTutorial::OnBtnClick() {
    App::SoundMgr()->PlaySFX("click", 1);
    // The handler gets no sender, so the UI selection tells which button was pressed.
    SceneNode* selected = UIEventSystem::SelectedControl();
    if (!selected) return;
    if (selected->Name() == "btn_close") App::EventMgr()->TriggerEvent("TutorialCompleted", EventManager::NoArgs());
}

}  // namespace quorin
