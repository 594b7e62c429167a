#pragma once

#include <string>

#include "core/EventHandler.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"
#include "platform/scene/Prefab.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextLabel.h"

namespace quorin {

class AssetArchive;
class ResManager;
class SceneNode;

// Boots the game's scene and owns its top bar. At start it marks the game stopped, makes the
// sound channels and asks for the UI archive (ResPath::BundleURL). When the archive is there,
// in this order: it becomes ResManager::uiAssetsBundle; the current level is initialised
// (the loading panel comes up); the number template gets its pool of 10 and
// "LoadAssetFinish" is sent (not sent when that pool existed already; sent without a pool
// when the archive has no "Numbers"); the sounds are registered, "bgm" -> "dranceBgm",
// "pickup", "wink", "click" and the win sound "eff2", and the music starts at volume 0.3 in
// the same frame; the digit sprites are loaded when fewer than 10 are there. Without the
// archive nothing of that happens and the game stays stopped.
//
// The scene: the controller's parent holds "Layer_top" and "Layer_mid"; "Layer_mid" holds
// "btn_music/stopIcon" (the music-off icon, hidden at first since the music plays) and
// "panel_score/text" (a TextLabel), "panel_level/text" (the level as "Level N") and
// "panel_score/progress/bar" (an ImageView filled to the share of the target scored); each of
// the three is optional. The top-bar buttons "btn_stop" (an interstitial on half
// of the presses, then the level again), "btn_music" (music off and on) and "btn_ads" (a
// rewarded video, one request at a time) call OnBtnClick by name; every press clicks.
//
// Events heard (registered when enabled, in this order): "LoadPanel" (logged), "StartGame"
// (GameManager::StartGame, then the score), "OverGame" (its tasks stop), "UpdateUI" (the
// score, level and progress, read from LevelManager), "TutorialCompleted" (the tutorial panel is hidden).
class FirstScene : public NodeBehaviour {
public:
    // The top layer, handed to LevelManager as the parent of panels.
    Handle<SceneNode> layerTop;
    // The score label; absent when the scene has no "panel_score/text".
    Handle<TextLabel> text_score;
    // "Level N"; absent when the scene has no "panel_level/text".
    Handle<TextLabel> text_level;
    // The bar under the score, filled to score / target; absent without "panel_score/progress/bar".
    Handle<ImageView> progressBar;
    // The number template, the same as ResManager::numberPrefab once the archive is there.
    Prefab numberPrefab;
    Handle<ResManager> resManager;
    // The music-off icon of the music button.
    Handle<SceneNode> musicTag;
    // The player has switched the music off.
    bool isStopMusic = false;

    // The click of the top-bar buttons, by the name of the UI's selected control.
    void OnBtnClick();

    // Logs "OnEventLoadHandler" followed by the arguments as a list: "[1, 2.5, text]" (whole
    // numbers and numbers as labels show them, texts as they are, true / false, nodes by
    // name, an empty value as "null", other values by their type in angle brackets).
    void OnEventLoadPanelHandler(const EventArgs& args);
    void OnEventStartGameHandler(const EventArgs& args);
    void OnEventOverGameHandler(const EventArgs& args);
    void OnEventUpdateUIHandler(const EventArgs& args);
    void OnEventTutorialCompletedHandler(const EventArgs& args);

    // The text form of an argument list, as the "LoadPanel" log line shows it.
    static std::string DescribeArgs(const EventArgs& args);

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnStart() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void OnUiArchiveLoaded(AssetArchive* archive);
    // The current score of LevelManager in the general number format (36 shows as "36"), the
    // level and the share of the target reached. The level's text is made only when the level
    // changes, so a hit allocates nothing.
    void RefreshScore();
    // Shows the music-off icon and pauses the music while isStopMusic, the other way round
    // otherwise; nothing without the icon.
    void UpdateMusicState();
    void RemoveListeners();

    int levelShown_ = -1;
};

}  // namespace quorin
