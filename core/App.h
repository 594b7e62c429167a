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
// any field fills all of them, in the order of Slots(), by asking each manager class for its
// Instance (which creates the manager when no scene carries it). A manager class takes its
// slot by registering itself with BehaviourRegistry; until then its field reads as absent.
// Fields are filled once; afterwards only objectPool is written (cleared by the play area
// when it goes).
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
        void (*assign)(Fields& fields, ObjectId manager);
    };
    // The fields in fill order, with the class of manager each one holds.
    static const std::array<Slot, 12>& Slots();
    // True once a read has filled the fields; reading this does not fill them.
    static bool IsFilled();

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

}  // namespace quorin
