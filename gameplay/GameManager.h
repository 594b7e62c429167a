#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/GameState.h"
#include "core/Singleton.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Object.h"

namespace quorin {

class SceneNode;

// The state of the running game: whether play is stopped, whether the level was won, whether
// a rewarded ad is pending, and how fast the keys fall. Level progression, the main scene, the
// play area and the result panel read and write the public fields directly
// (App::GameMgr()->isGameStopped = true).
//
// Besides that state: stopping and starting play through the time scale, loading a scene,
// item counts kept in the progress record, the request for a rewarded ad (one at a time), the
// return of tagged children to the object pool and the scroll-speed setters.
class GameManager : public Singleton<GameManager> {
public:
    // No waves are spawned and no second win is counted while play is stopped.
    bool isGameStopped = true;
    // The current level was won; StartGame clears it.
    bool isWin = false;
    // A rewarded ad has been asked for and its reward not yet given.
    bool isReward = false;
    // The pending reward restarts the level (the result panel's ad button).
    bool restGame = false;
    // Falling speed of the keys in UI units per second of scaled time.
    float scrollSpeed = 300;
    // The normal falling speed, restored at every start and when a reward boost ends.
    float scrollTargetSpeed = 300;
    // A second stop condition for spawning, beside isGameStopped.
    bool isFinishGameProgress = false;
    // Set at boot, once the UI archive has come or failed, when the game cannot be played at
    // all (no archive, or no loading panel, key template or level table in it): one line that
    // says so and names what is missing, also logged as an error. Empty otherwise. The
    // launcher shows it in the window, and a headless run ends on it with a status of its own.
    std::string cannotBePlayed;

    GameState CurrentState() const { return currentState_; }

    // Stops play and freezes scaled time.
    void StopGame();
    // Resumes play with fresh flags: time scale 1, not won, no reward pending, normal speed.
    void StartGame();
    void QuitGame();
    // Loads the scene on a later frame; the panel manager hides the loading panel then.
    void LoadScene(std::string_view sceneName);

    // Item counts live in the progress record. The progress file keeps no maps, so a count
    // lasts as long as the record that holds it: a later read of the file starts every item
    // at 0 again.
    void UpdateItem(std::string_view itemName, int quantity);
    // 0 for an item the record does not know; the record read is not saved back.
    int GetItemQuantity(std::string_view itemName);

    // Asks the ad provider for one rewarded video, unless a reward is already pending; the
    // reward handlers clear isReward when the completed ad is reported.
    void OnAdHandel();
    // Stops the game manager's frame tasks; the state itself does not change.
    void ChangeState(GameState newState, float duration);
    // Waits half a second of scaled time, then tells the level progression that the level
    // failed (LevelManager::OnFail, which does nothing once play has stopped). Started as a
    // task of this manager (StartTask(OnShowResult())), so ChangeState stops it before then.
    // Nothing in the game starts it yet: levels end only by winning.
    FrameTask OnShowResult();

    // Hands every child of `parent` tagged `childTagName` to the object pool, from the last
    // child down so that the indexes still to visit stay valid as children leave.
    void ClearChildren(Handle<SceneNode> parent, std::string_view childTagName);

    // Keys already falling keep the travel time they were given when spawned.
    void SetScrollSpeed(float speed);
    void PauseScroll();
    void ReverseScrollDirection();

private:
    void SaveAvailableItems(const std::map<std::string, int>& availableItems);
    void OnSceneLoaded();

    GameState currentState_ = GameState::Normal;
};

}  // namespace quorin
