#pragma once

#include "platform/runtime/NodeBehaviour.h"

namespace quorin {

// The tutorial panel ("PanelTutorial"). Its close button, a node "btn_close" whose click the
// template binds to OnBtnClick, announces the end of the tutorial with "TutorialCompleted";
// the main scene hears it and hides the panel by name. Where the panel comes from (the scene
// or a template) is the scene's business.
class PanelTutorial : public NodeBehaviour {
public:
    // Plays "click" whatever was pressed; then, when the control the UI has selected is the
    // node "btn_close", triggers "TutorialCompleted" with no arguments. Without an event
    // system or a selected control only the sound plays.
    void OnBtnClick();
};

}  // namespace quorin
