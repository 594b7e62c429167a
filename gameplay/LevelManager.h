#pragma once

#include <any>
#include <optional>
#include <string_view>

#include "core/EventHandler.h"
#include "core/Singleton.h"
#include "gameplay/LevelConfig.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Object.h"

namespace quorin {

class SceneNode;

// The level cycle: reads the level table, loads the requested row behind the loading panel,
// keeps the level number, score and target, adds the points of each hit and wins the level
// once at the target (result panel, progress saved, "OverGame", next level number). Play
// starts when the loading panel has filled and runs StartLevelAfterLoad. Reached as
// App::levelMgr(). Frame thread only.
//
// Events sent: "UpdateUI" [level (int), score (float), target (float)] after every level load
// and every AddScore; "StartGame" when play starts; "OverGame" when a level ends.
class LevelManager : public Singleton<LevelManager> {
public:
    // Where the loading panel, the result panel and tips are shown; the main scene sets it.
    Handle<SceneNode> LayerTop;
    float currentScore = 0;
    float targetScore = 0;
    // The running level's number; after a win, the number of the level to load next.
    int currentLevel = 0;
    float timerDuration = 60;
    // The level table as last read; absent when the asset was missing or unreadable.
    std::optional<LevelConfig> levelConfig;
    // True from the moment the result panel is asked for until the next InitLevel.
    bool isFinish = false;
    // The next level load keeps currentScore (a rewarded video from the result panel), once.
    bool isRestartGame = false;
    // Levels won in this session, never reset.
    int levelsWon = 0;
    // The level the last result panel was shown for (0 before the first): the one just won,
    // while currentLevel already names the next.
    int levelEnded = 0;

    // Shows the loading panel, reads the table afresh and loads the row for `level`.
    void InitLevel(int level);
    void NextLevel();
    // Adds the points, announces them, and wins the level when the target is reached (once).
    void AddScore(float addScore);
    void OnWin();
    void OnFail();
    // Triggers "UpdateUI" with [currentLevel, currentScore, targetScore].
    void UpdateUI();
    // Clears the stopped flag, sends "StartGame", and hides the loading panel half a second
    // later. The loading panel runs it as a task of its own.
    FrameTask StartLevelAfterLoad();
    void SaveProgress(int level, float score);
    // Ends the level on screen: sound, progress saved, result panel, a chance of an interstitial.
    void ShowResultPanel();
    // Shows the tip panel under LayerTop with the parameter key = value.
    void ShowPanelTips(std::string_view key, std::any value);

    float getCurrentScore() const { return currentScore; }
    void setCurrentScore(float score) { currentScore = score; }
    float getTargetScore() const { return targetScore; }
    void setTargetScore(int score) { targetScore = static_cast<float>(score); }
    int getCurrentLevel() const { return currentLevel; }
    void setCurrentLevel(int level) { currentLevel = level; }
    float getTimerDuration() const { return timerDuration; }
    void setTimerDuration(float duration) { timerDuration = duration; }

private:
    // The number after currentLevel, kept inside an int.
    int NextLevelNumber() const;
    void ShowLoadingScreen();
    void HideLoadingScreen();
    void LoadLevelConfig();
    void LoadLevelData(int level);

    // The "UpdateUI" arguments, reused from one announcement to the next.
    EventArgs updateArgs_;
    bool announcing_ = false;
};

}  // namespace quorin
