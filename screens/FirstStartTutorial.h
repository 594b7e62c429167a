#pragma once

#include "core/EventHandler.h"
#include "platform/runtime/NodeBehaviour.h"

namespace quorin {

// Shows the tutorial panel ("PanelTutorial") once, at the very first start of the game: when
// there is no progress file yet as the scene starts, the tutorial comes up over the loading
// panel as soon as the first level has been loaded behind it (the first "UpdateUI"). Its close
// button sends "TutorialCompleted", on which the main scene hides it; this behaviour then
// writes the progress file (a fresh record, merged as every save is), so the tutorial is not
// shown again even when the player leaves before winning a level. A later start, or a save
// folder that already holds progress, shows nothing.
class FirstStartTutorial : public NodeBehaviour {
public:
    // The tutorial is due (no progress file at start) and not yet shown.
    bool pending = false;

    void OnEventUpdateUIHanel(const EventArgs& args);
    void OnEventTutorialCompletedHanel(const EventArgs& args);

protected:
    void OnEnabled() override;
    void OnStart() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void RemoveListeners();
    // Shown in this run; its close writes the progress file.
    bool shown_ = false;
};

}  // namespace quorin
