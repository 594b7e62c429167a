#pragma once

#include <any>
#include <memory>
#include <string_view>

#include "core/Singleton.h"
#include "panels/PanelBase.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

// Shows the tip panel (ResPath::Panel_tips) with the tip's parameters (App::tipsMgr()).
// The manager keeps one parameter map for its whole life: keys pile up over the calls and are
// never removed, and every tip panel is handed this same map, so a tip shown later reads the
// values as they are when it arrives.
class TipsManager : public Singleton<TipsManager> {
public:
    // The map handed to the tip panel; shared so a show still waiting for its load sees it.
    std::shared_ptr<PanelParameters> parameters = std::make_shared<PanelParameters>();

    // Sets the value of the key, adding the key when it is new.
    void SetPanelParameter(std::string_view key, std::any value);
    // The map itself, not a copy.
    PanelParameters& GetPanelParameters() { return *parameters; }
    // Sets the parameter, then shows the tip panel under parentObject with the whole map
    // (PanelManager::ShowPanel).
    void ShowTipsPanel(Handle<SceneNode> parentObject, std::string_view key, std::any value);
};

}  // namespace quorin
