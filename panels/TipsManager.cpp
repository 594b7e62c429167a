/*
 * Keeps the tip parameters in one shared map and shows the tip panel with it. ShowTipsPanel stores
 * the value before asking for the panel, because a pooled panel is handed the map within that same
 * call.
 */
#include "panels/TipsManager.h"

#include <string>
#include <utility>

#include "core/App.h"
#include "core/ResPath.h"
#include "panels/PanelManager.h"
#include "platform/runtime/BehaviourRegistry.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(TipsManager);
QUORIN_APP_FIELD(TipsManager);

void TipsManager::SetPanelParameter(std::string_view key, std::any value) {
    auto known = parameters->find(key);
    if (known != parameters->end()) {
        known->second = std::move(value);
    } else {
        parameters->emplace(std::string(key), std::move(value));
    }
}

void TipsManager::ShowTipsPanel(Handle<SceneNode> parentObject, std::string_view key, std::any value) {
    SetPanelParameter(key, std::move(value));
    App::PanelMgr()->ShowPanel(ResPath::Panel_tips, parentObject, {}, parameters);
}

}  // namespace quorin
