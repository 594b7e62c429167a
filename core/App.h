#pragma once

#include <array>
#include <string_view>

#include "platform/runtime/Object.h"

namespace quorin {

class AssetBundleManager;
class AssetBundleConfigLoader;
class EventManager;
class GameManager;
class PanelManager;
class ResourceManager;
class SoundManager;
class PanelObjectPool;
class ObjectPool;
class TipsManager;
class LevelManager;
class UIManager;

// The registry of the main managers: App::EventMgr()->TriggerEvent(...). The first read of
// any field fills all of them, in the order of Slots(), by calling each manager class's typed
// Instance (which creates the manager when no scene carries it). A manager class fills its
// field by one line in its own source file, which hands the registry that Instance:
//
//   QUORIN_APP_FIELD(SoundManager);
//
// A field whose class has not landed yet reads as absent. Fields are filled once per world
// (a reset empties them; the next read fills them again); afterwards only objectPool is
// written (cleared by the play area when it goes).
class App {
public:
    static Handle<AssetBundleManager>& ABMgr() { return Filled().ABMgr; }
    static Handle<AssetBundleConfigLoader>& assetBundleConfig() { return Filled().assetBundleConfig; }
    static Handle<EventManager>& EventMgr() { return Filled().EventMgr; }
    static Handle<GameManager>& GameMgr() { return Filled().GameMgr; }
    static Handle<PanelManager>& PanelMgr() { return Filled().PanelMgr; }
    static Handle<ResourceManager>& ResMgr() { return Filled().ResMgr; }
    static Handle<SoundManager>& SoundMgr() { return Filled().SoundMgr; }
    static Handle<PanelObjectPool>& panelPool() { return Filled().panelPool; }
    static Handle<ObjectPool>& objectPool() { return Filled().objectPool; }
    static Handle<TipsManager>& tipsMgr() { return Filled().tipsMgr; }
    static Handle<LevelManager>& levelMgr() { return Filled().levelMgr; }
    static Handle<UIManager>& uiMgr() { return Filled().uiMgr; }

    struct Fields;
    struct Slot {
        std::string_view field;
        std::string_view managerClass;
        // True once the manager class has handed over its Instance.
        bool (*provided)();
        // Stores the class's Instance in its field.
        void (*fill)(Fields& fields);
    };
    // The fields in fill order, with the class of manager each one holds.
    static const std::array<Slot, 12>& Slots();
    // True once a read has filled the fields of this world; reading this does not fill them.
    static bool IsFilled();

    // Where QUORIN_APP_FIELD puts a manager class's Instance.
    template <class Manager>
    struct InstanceOf {
        static inline Handle<Manager> (*instance)() = nullptr;
    };

    struct Fields {
        Handle<AssetBundleManager> ABMgr;
        Handle<AssetBundleConfigLoader> assetBundleConfig;
        Handle<EventManager> EventMgr;
        Handle<GameManager> GameMgr;
        Handle<PanelManager> PanelMgr;
        Handle<ResourceManager> ResMgr;
        Handle<SoundManager> SoundMgr;
        Handle<PanelObjectPool> panelPool;
        Handle<ObjectPool> objectPool;
        Handle<TipsManager> tipsMgr;
        Handle<LevelManager> levelMgr;
        Handle<UIManager> uiMgr;
    };

private:
    static Fields& Filled();
};

// Gives the registry the manager class's typed Instance; written once, in the class's source.
#define QUORIN_APP_FIELD(Manager)                                  \
    [[maybe_unused]] static const bool quorinAppFieldOf##Manager = \
        (::quorin::App::InstanceOf<Manager>::instance = &Manager::Instance, true)

}  // namespace quorin
