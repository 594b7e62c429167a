#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>

#include "platform/runtime/NodeBehaviour.h"

namespace quorin {

// What a panel is handed when it is shown: values of any type by name ("tips" -> the text or
// number of a tip), boxed as the arguments of events are (std::any).
using PanelParameters = std::map<std::string, std::any, std::less<>>;
// Parameters as ShowPanel keeps them until the panel arrives: shared, so a panel loaded on a
// later frame reads the map as it is then (the tip map that TipsManager keeps), not a copy.
using SharedPanelParameters = std::shared_ptr<const PanelParameters>;

// Base of the panels that take parameters (the tip panel). The other panels derive from
// NodeBehaviour directly and are shown without any.
class PanelBase : public NodeBehaviour {
public:
    // Called by PanelManager::ShowPanel once the panel is active and placed under its parent,
    // on every show, with the caller's map (an empty one when the caller gave none). Does
    // nothing here.
    virtual void InitializePanel(const PanelParameters& parameters);
};

}  // namespace quorin
