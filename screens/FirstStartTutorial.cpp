/*
 * Decides at start whether the tutorial is due, shows it on the first UpdateUI that finds a top
 * layer, and saves progress once it is completed. The state moves from pending to shown_ to
 * neither, so repeated events do nothing.
 */
#include "screens/FirstStartTutorial.h"

#include <filesystem>
#include <system_error>

#include "core/App.h"
#include "core/EventManager.h"
#include "core/ResPath.h"
#include "gameplay/LevelManager.h"
#include "panels/PanelManager.h"
#include "persistence/GameProgressManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/storage/DataFolders.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(FirstStartTutorial);

void FirstStartTutorial::OnEnabled() {
    Handle<EventManager> events = App::EventMgr();
    events->AddListener("UpdateUI", {this, &FirstStartTutorial::OnEventUpdateUIHanel});
    events->AddListener("TutorialCompleted", {this, &FirstStartTutorial::OnEventTutorialCompletedHanel});
}

void FirstStartTutorial::OnStart() {
    // Without a save folder nothing could remember the tutorial: it is left out.
    const std::filesystem::path& saves = DataFolders::Writable();
    std::error_code error;
    // The error test comes last because exists fills it in. A missing file is no error, while a
    // failed lookup leaves the tutorial not due.
    pending = !saves.empty() && !std::filesystem::exists(saves / GameProgressManager::kFileName, error) && !error;
}

void FirstStartTutorial::OnDisabled() { RemoveListeners(); }

void FirstStartTutorial::OnDestroyed() { RemoveListeners(); }

void FirstStartTutorial::RemoveListeners() {
    if (!App::IsFilled()) return;
    Handle<EventManager> events = App::EventMgr();
    if (!events) return;
    events->RemoveListener("UpdateUI", {this, &FirstStartTutorial::OnEventUpdateUIHanel});
    events->RemoveListener("TutorialCompleted", {this, &FirstStartTutorial::OnEventTutorialCompletedHanel});
}

void FirstStartTutorial::OnEventUpdateUIHanel(const EventArgs&) {
    if (!pending) return;
    Handle<LevelManager> levels = App::levelMgr();
    // Without a top layer pending stays set, so a later UpdateUI tries again.
    if (!levels->LayerTop) return;
    // Both flags change before the panel is shown, so an UpdateUI sent while it comes up cannot
    // show it twice.
    pending = false;
    shown_ = true;
    // After the loading panel in the top layer, so drawn over it.
    App::PanelMgr()->ShowDicPanel(ResPath::Panel_tutorial, levels->LayerTop);
}

void FirstStartTutorial::OnEventTutorialCompletedHanel(const EventArgs&) {
    if (!shown_) return;
    shown_ = false;
    GameProgressManager::Instance()->SaveProgress(nullptr);
}

}  // namespace quorin
