/*
 * Records a panel's active state, parent and local transform as they stand when it is initialized,
 * appending one entry per call.
 */
#include <any>
#include <string>

#include "tests/panels/PanelFixture.h"
#include "platform/runtime/BehaviourRegistry.h"

namespace quorin::testing {

void PanelProbe::InitializePanel(const PanelParameters& parameters) {
    Initialized call;
    call.parameters = &parameters;
    if (auto found = parameters.find("tips"); found != parameters.end()) {
        // The pointer form of any_cast gives null on another type, so a "tips" entry that isn't a
        // std::string is skipped without throwing.
        if (const auto* text = std::any_cast<std::string>(&found->second)) call.tips = *text;
    }
    call.active = Node()->ActiveSelf();
    call.parent = Node()->Parent();
    call.position = Node()->LocalPosition();
    call.rotation = Node()->LocalRotation();
    call.scale = Node()->LocalScale();
    initialized.push_back(call);
}

QUORIN_REGISTER_BEHAVIOUR(PanelProbe);

}  // namespace quorin::testing
