#include "core/App.h"

#include <cstdint>

#include "platform/runtime/World.h"

namespace quorin {
namespace {

struct Registry {
    App::Fields fields;
    // The world the fields were filled in; a later world fills them again.
    uint64_t filledIn = UINT64_MAX;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

// A field filled by its manager class's Instance, once that class has handed it over.
template <class Manager, Handle<Manager> App::Fields::*field>
App::Slot SlotOf(std::string_view fieldName, std::string_view managerClass) {
    return {fieldName, managerClass, [] { return App::InstanceOf<Manager>::instance != nullptr; },
            [](App::Fields& fields) {
                if (auto instance = App::InstanceOf<Manager>::instance) fields.*field = instance();
            }};
}

#define QUORIN_APP_SLOT(field, managerClass) SlotOf<managerClass, &Fields::field>(#field, #managerClass)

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
    if (registry.filledIn == World::Generation()) return registry.fields;
    // Marked first: a manager's creation hook that reads the registry sees the fields filled so far.
    registry.fields = {};
    registry.filledIn = World::Generation();
    for (const Slot& slot : Slots()) slot.fill(registry.fields);
    return registry.fields;
}

bool App::IsFilled() { return TheRegistry().filledIn == World::Generation(); }

}  // namespace quorin
