#include "core/App.h"

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Runtime.h"

namespace quorin {
namespace {

struct Registry {
    App::Fields fields;
    bool filled = false;
};

Registry& TheRegistry() {
    static Registry registry;
    static const bool resetHookAdded = [] {
        Runtime::AddResetHook([] { registry = {}; });
        return true;
    }();
    (void)resetHookAdded;
    return registry;
}

}  // namespace

#define QUORIN_APP_SLOT(field, managerClass)                                                                  \
    Slot {                                                                                                    \
#field, #managerClass,                                                                                \
            [](Fields & fields, ObjectId manager) { fields.field = decltype(fields.field)::FromId(manager); } \
    }

const std::array<App::Slot, 12>& App::Slots() {
    static const std::array<Slot, 12> slots{
        QUORIN_APP_SLOT(ABMgr, AssetBundleManager), QUORIN_APP_SLOT(assetBundleConfig, AssetBundleConfigLoader),
        QUORIN_APP_SLOT(EventMgr, EventManager),    QUORIN_APP_SLOT(GameMgr, GameManager),
        QUORIN_APP_SLOT(PanelMgr, PanelManager),    QUORIN_APP_SLOT(ResMgr, ResourceManager),
        QUORIN_APP_SLOT(SoundMgr, SoundManager),    QUORIN_APP_SLOT(panelPool, PanelObjectPool),
        QUORIN_APP_SLOT(objectPool, ObjectPool),    QUORIN_APP_SLOT(tipsMgr, TipsManager),
        QUORIN_APP_SLOT(levelMgr, LevelManager),    QUORIN_APP_SLOT(uiMgr, UIManager),
    };
    return slots;
}

#undef QUORIN_APP_SLOT

App::Fields& App::Filled() {
    Registry& registry = TheRegistry();
    if (registry.filled) return registry.fields;
    // Marked first: a manager's creation hook that reads the registry sees the fields filled so far.
    registry.filled = true;
    for (const Slot& slot : Slots()) {
        const BehaviourRegistry::TypeEntry* manager = BehaviourRegistry::Find(slot.managerClass);
        if (manager && manager->instance) slot.assign(registry.fields, manager->instance()->Id());
    }
    return registry.fields;
}

bool App::IsFilled() { return TheRegistry().filled; }

}  // namespace quorin
