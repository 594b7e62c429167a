#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/EventHandler.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"
#include "platform/ui/ImageView.h"

namespace quorin {

class GameManager;
class ResManager;
class SceneNode;

// The play area: hands the key strip ("KeyParent"), the breathing backgrounds ("bg", "bg2")
// and the key faces to QuorinManager at start, turns presses of the four direction buttons
// into key types, hits the oldest matching key that waits at the bottom of the strip (6
// points through LevelManager::AddScore), shows an icon of the last move with a short
// fade-in, and applies the speed boost that a watched rewarded video grants.
//
// The scene: the controller's node holds the children "ShowDance" (the move icon, an
// ImageView), "KeyParent", "bg" and "bg2"; its grandparent holds "Layer_top". The buttons
// "btn_up", "btn_down", "btn_left" and "btn_right" call OnBtnClick by name; the scene sets
// showDanceIcon (up, down, left, right; the down icon serves both down moves) and
// keySpritesList (key faces up, down, left, right: key types 1 to 4).
//
// Buttons, by the name of the UI's selected control:
//   "btn_up"    type 1, "Up"
//   "btn_down"  type 2, "DownLeft" while curDirection is 1, else "DownRight" (icon mirrored)
//   "btn_left"  type 3, "Left",  curDirection = 1
//   "btn_right" type 4, "Right", curDirection = -1
//   other       nothing but the click
// A press is judged whatever the game state: keys left on screen after a win still score.
//
// The boost: a reward while GameManager::isReward is set doubles scrollSpeed and halves the
// wave length until boostEndTime, then both go back to their normal values (scrollTargetSpeed
// and QuorinManager::spawnInterval). Each reward of a level adds 3 s to curAddtimer and moves
// boostEndTime to now + curAddtimer; a reward while boosting only moves the end. When a level
// ends mid-boost ("OverGame" stops the recovery), boostCoroutine is cleared with it, so the
// next level's rewards boost again; the doubled speed and halved waves of the ended level stay
// until the next start resets them. A start also ends a recovery still running (a level
// restarted mid-boost by the stop button), so the new level's first reward boosts.
//
// Events heard (registered when enabled, in this order): "LoadAssetFinish" (key template and
// its pool of 10), "StartGame" (curDirection 1, curAddtimer 0, no boost, spawning), "OverGame" (every
// task of the controller stops), "ResetGame" (nothing), "OnRewardAds" (the boost). When the
// controller goes, it clears the object pool and takes it out of the registry.
class GameController : public NodeBehaviour {
public:
    // "Layer_top" under the grandparent, found when created.
    Handle<SceneNode> layerTop;
    // The created-time lookups are done; the icon shows nothing before.
    bool isInitFinish = false;
    Handle<ResManager> resManager;
    Handle<GameManager> gameManager;
    // Move icons: [0] up, [1] down (both down moves), [2] left, [3] right. Set by the scene.
    std::vector<Handle<SpriteAsset>> showDanceIcon;
    // Key faces up, down, left, right, appended to QuorinManager's at start. Set by the scene.
    std::vector<Handle<SpriteAsset>> keySpritesList;
    // The move icon: the image of the child "ShowDance".
    Handle<ImageView> showDance;
    // Move name -> icon, built when created. A move whose index the icon list lacks has no
    // entry and shows nothing.
    std::map<std::string, Handle<SpriteAsset>, std::less<>> showDanceMap;
    // The icon shown now.
    Handle<SpriteAsset> currentSprite;
    // Move name of the last press (empty for a control that is no direction).
    std::string lastPressedKey;
    // Scaled time of the last press.
    float lastPressedTime = 0;
    // Room for move combinations; nothing reads it yet.
    float combinationTimeWindow = 0.3f;
    // The last horizontal direction, 1 (left, and at every start) or -1 (right): it picks the
    // down move.
    int curDirection = 1;
    // Boost seconds granted in this level, 3 per reward.
    int curAddtimer = 0;
    // Scaled time at which the boost ends.
    float boostEndTime = 0;
    // The running recovery task; reads as not running when there is no boost.
    TaskHandle boostCoroutine;

    // The click of the four direction buttons: "click", then the button table and the hit.
    void OnBtnClick();
    // Shows the icon of a move name, fading in over 0.2 s; the icon shown already changes
    // nothing ("DownLeft" and "DownRight" share one).
    void ShowDanceIcon(std::string_view key);
    // Hides the icon and forgets it, so the next move shows again.
    void HideDanceIcon();
    // The icon's alpha from 0 to 1 (show) or 1 to 0 over 0.2 s of scaled time; hidden at the end
    // of a fade-out.
    FrameTask FadeDanceIcon(bool show);
    // Waits for boostEndTime, then the normal speed and wave length again.
    FrameTask RecoverScrollSpeed();

    void OnEventLoadAssetFinishHanel(const EventArgs& args);
    void OnEventStartGameHanel(const EventArgs& args);
    void OnEventOverGameHanel(const EventArgs& args);
    void OnEventResetGameHanel(const EventArgs& args);
    void OnEventOnRewardAdsHanel(const EventArgs& args);

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnStart() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void RemoveListeners();
};

}  // namespace quorin
