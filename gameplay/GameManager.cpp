/*
 * Keeps the state of the current run that other gameplay code reads and changes, such as stopped,
 * reward pending and scroll speed, and switches the time scale along with it. Starting a level
 * brings these back to normal. Item counts are not held in memory: reading one loads the saved
 * progress, and changing one also writes it back. Other methods pass requests on to the scene
 * loader, the ad manager and the object pool.
 */
#include "gameplay/GameManager.h"

#include <memory>

#include "ads/QuorinAdManager.h"
#include "core/App.h"
#include "core/ResPath.h"
#include "gameplay/LevelManager.h"
#include "panels/PanelManager.h"
#include "persistence/GameProgressManager.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/FrameClock.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "pools/ObjectPool.h"

namespace quorin {
void GameManager::StopGame() {
    isGameStopped = true;
    // Scaled time stands still from here, so waits measured by it, such as the end of a speed
    // boost, do not run out while the game is stopped.
    FrameClock::SetTimeScale(0);
}

void GameManager::StartGame() {
    isGameStopped = false;
    FrameClock::SetTimeScale(1);
    isWin = false;
    // A request still open from the previous level is dropped, so a reward that arrives after the
    // restart grants no boost.
    isReward = false;
    currentState_ = GameState::Normal;
    // Discards a doubled, paused or reversed speed left by the level before.
    scrollSpeed = scrollTargetSpeed;
}

void GameManager::QuitGame() { Runtime::Quit(); }

// The handler must know its own number to remove itself, yet that number exists only once
// AddSceneLoadedHandler has returned. The shared int lets the handler read it later. The handler
// is added after the load is requested, so it relies on the load arriving after that.
void GameManager::LoadScene(std::string_view sceneName) {
    SceneManager::LoadScene(std::string(sceneName));
    // One subscription per call, each removing only itself once its load has arrived.
    auto subscription = std::make_shared<int>();
    *subscription = SceneManager::AddSceneLoadedHandler([self = Handle<GameManager>(this), subscription](Scene&) {
        if (self) self->OnSceneLoaded();
        SceneManager::RemoveSceneLoadedHandler(*subscription);
    });
}

void GameManager::OnSceneLoaded() { App::PanelMgr()->HideDicPanel(ResPath::Panel_load); }

// Sets the count and does not add to it: with 5 stored, passing 2 leaves 2.
void GameManager::UpdateItem(std::string_view itemName, int quantity) {
    PlayerProgress progress = GameProgressManager::Instance()->LoadProgress();
    progress.availableItems[std::string(itemName)] = quantity;
    SaveAvailableItems(progress.availableItems);
}

void GameManager::SaveAvailableItems(const std::map<std::string, int>& availableItems) {
    // Loaded first so that the other parts of the progress are written back unchanged.
    PlayerProgress progress = GameProgressManager::Instance()->LoadProgress();
    progress.availableItems = availableItems;
    GameProgressManager::Instance()->SaveProgress(&progress);
}

int GameManager::GetItemQuantity(std::string_view itemName) {
    PlayerProgress progress = GameProgressManager::Instance()->LoadProgress();
    // An unknown item is inserted with 0 and read as 0. This touches the local copy alone, and
    // nothing is saved.
    return progress.availableItems[std::string(itemName)];
}

void GameManager::OnAdHandel() {
    if (isReward) return;
    // Set before the request, so another press returns above while this one is open.
    isReward = true;
    QuorinAdManager::Instance()->OnShowRewardedVideoAd();
}

void GameManager::ChangeState(GameState, float) { StopAllTasks(); }

FrameTask GameManager::OnShowResult() {
    co_await WaitSeconds(0.5f);
    // Looked up after the wait, because the level manager may go during that half second.
    if (Handle<LevelManager> levels = App::levelMgr()) levels->OnFail();
}

void GameManager::ClearChildren(Handle<SceneNode> parent, std::string_view childTagName) {
    if (!parent || childTagName.empty()) return;
    Handle<ObjectPool> pool = App::objectPool();
    // The play area takes the pool with it when it goes; its keys then stay where they are.
    if (!pool) return;
    // Runs from the back, so a child that leaves the parent shifts none of those still to be
    // visited.
    for (size_t index = parent->ChildCount(); index-- > 0;) {
        // A returned child's disabled hooks may take siblings, the parent or the pool away.
        if (!parent || !pool) return;
        // If five children shrink to two while index 4 is handled, indexes 3 and 2 are skipped and
        // the walk goes on at 1.
        if (index >= parent->ChildCount()) continue;
        SceneNode* child = parent->Child(index);
        if (child->CompareTag(childTagName)) pool->ReturnObject(child);
    }
}

void GameManager::SetScrollSpeed(float speed) { App::GameMgr()->scrollSpeed = speed; }

void GameManager::PauseScroll() { App::GameMgr()->scrollSpeed = 0; }

// A second call restores the direction, and a paused scroll stays at rest.
void GameManager::ReverseScrollDirection() { App::GameMgr()->scrollSpeed = -App::GameMgr()->scrollSpeed; }

QUORIN_APP_FIELD(GameManager);
QUORIN_REGISTER_BEHAVIOUR(GameManager, .Method("StopGame", &GameManager::StopGame)
                                           .Method("StartGame", &GameManager::StartGame)
                                           .Method("QuitGame", &GameManager::QuitGame)
                                           .Method("LoadScene", &GameManager::LoadScene)
                                           .Method("OnAdHandel", &GameManager::OnAdHandel)
                                           .Method("PauseScroll", &GameManager::PauseScroll)
                                           .Method("ReverseScrollDirection", &GameManager::ReverseScrollDirection)
                                           .Method("SetScrollSpeed", &GameManager::SetScrollSpeed)
                                           .Method("UpdateItem", &GameManager::UpdateItem)
                                           .Method("GetItemQuantity", &GameManager::GetItemQuantity)
                                           .Method("ChangeState", &GameManager::ChangeState));

}  // namespace quorin
