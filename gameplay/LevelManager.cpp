#include "gameplay/LevelManager.h"

#include <limits>
#include <string>
#include <utility>

#include "ads/QuorinAdManager.h"
#include "assets/ResManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "core/ResPath.h"
#include "gameplay/GameManager.h"
#include "panels/PanelManager.h"
#include "panels/TipsManager.h"
#include "persistence/GameProgressManager.h"
#include "platform/assets/TextResource.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"
#include "sound/SoundManager.h"

namespace quorin {

void LevelManager::InitLevel(int level) {
    isFinish = false;
    ShowLoadingScreen();
    LoadLevelConfig();
    LoadLevelData(level);
}

// OnWin has already advanced currentLevel, so this moves on after a win and reloads the same level
// after a loss.
void LevelManager::NextLevel() { InitLevel(currentLevel); }

void LevelManager::LoadLevelConfig() {
    Handle<TextResource> delivered;
    // The callback has to run before this call returns: it writes to a local, and the result is
    // tested right below.
    ResManager::Instance()->LoadResFromAssetsBundle<TextResource>(
        "LevelConfig", [&delivered](TextResource* text) { delivered = text; });
    if (!delivered) {
        Log::Error("关卡配置文件未找到，请检查路径是否正确！");
        // Without the reset, LoadLevelData would go on using the table of an earlier load.
        levelConfig.reset();
        return;
    }
    // A text that is not a level table counts as no table: the row load refuses it with the
    // same line as an empty one.
    levelConfig = ParseLevelConfig(delivered->text);
}

void LevelManager::LoadLevelData(int level) {
    if (!levelConfig || !levelConfig->levels || levelConfig->levels->empty()) {
        Log::Error("关卡配置为空或无效！");
        return;
    }
    const std::vector<LevelData>& levels = *levelConfig->levels;
    const int count = static_cast<int>(levels.size());
    if (level < 1) {
        level = 1;
    } else if (level > count) {
        // Past the last row the table starts over: with 10 rows, level 12 gives (12 - 1) % 10 + 1
        // = row 2, and currentLevel then takes that row's own number.
        level = (level - 1) % count + 1;
    }
    const LevelData& entry = levels[static_cast<size_t>(level - 1)];
    currentLevel = entry.level;
    currentScore = isRestartGame ? currentScore : 0;
    targetScore = entry.targetScore;
    timerDuration = entry.timerDuration;
    // Cleared only after a row was applied; a refused table returns earlier and leaves the kept
    // score for the next load.
    isRestartGame = false;
    UpdateUI();
}

void LevelManager::AddScore(float addScore) {
    currentScore += addScore;
    UpdateUI();
    // The negated >= also returns when either value is NaN, where a plain < test would fall
    // through to a win.
    if (!(currentScore >= targetScore)) return;
    Handle<GameManager> game = App::GameMgr();
    if (game->isGameStopped) return;
    // Both flags are set before OnWin, so "OverGame" listeners see the final state and a nested
    // AddScore cannot win again.
    game->isGameStopped = true;
    game->isWin = true;
    OnWin();
}

void LevelManager::OnWin() {
    ++levelsWon;
    ShowResultPanel();
    App::EventMgr()->TriggerEvent("OverGame", EventManager::NoArgs());
    Log::Info("关卡 " + std::to_string(currentLevel) + " 胜利!");
    currentLevel = NextLevelNumber();
}

int LevelManager::NextLevelNumber() const {
    if (currentLevel < std::numeric_limits<int>::max()) return currentLevel + 1;
    // A table row may say any number; past the largest one, the number goes on to the row
    // that one more would have picked, as a level past the table's end wraps.
    const size_t count = levelConfig && levelConfig->levels && !levelConfig->levels->empty() ? levelConfig->levels->size() : 1;
    return static_cast<int>(static_cast<size_t>(currentLevel) % count) + 1;
}

void LevelManager::OnFail() {
    Handle<GameManager> game = App::GameMgr();
    if (game->isGameStopped) return;
    Log::Info("失败，重新开始当前关卡");
    game->isGameStopped = true;
    game->isWin = false;
    App::EventMgr()->TriggerEvent("OverGame", EventManager::NoArgs());
    ShowResultPanel();
}

void LevelManager::UpdateUI() {
    // A listener that announces again while an announcement is under way gets an array of its
    // own, so the listeners still to hear the first one hear its values.
    if (announcing_) {
        App::EventMgr()->TriggerEvent("UpdateUI", EventArgs{currentLevel, currentScore, targetScore});
        return;
    }
    // Otherwise the kept array: a hit announces its score without allocating.
    if (updateArgs_.size() != 3) updateArgs_.resize(3);
    updateArgs_[0] = currentLevel;
    updateArgs_[1] = currentScore;
    updateArgs_[2] = targetScore;
    // Clears the flag on every way out, a throwing listener included; otherwise later
    // announcements would keep allocating their own arrays.
    struct Announcing {
        bool& flag;
        ~Announcing() { flag = false; }
    } announcing{announcing_ = true};
    App::EventMgr()->TriggerEvent("UpdateUI", updateArgs_);
}

FrameTask LevelManager::StartLevelAfterLoad() {
    // Cleared before the event, so that spawning started by a listener finds play running and does
    // not wait a frame.
    App::GameMgr()->isGameStopped = false;
    App::EventMgr()->TriggerEvent("StartGame", EventManager::NoArgs());
    Log::Info("关卡 " + std::to_string(currentLevel) + " 已开始");
    // The task belongs to the loading panel, so it may outlive this manager.
    const Handle<LevelManager> self(this);
    co_await WaitSeconds(0.5f);
    if (self) HideLoadingScreen();
}

void LevelManager::SaveProgress(int level, float score) {
    Handle<GameProgressManager> progressManager = GameProgressManager::Instance();
    // The whole record is read first, so that fields not set here are written back as they were
    // read.
    PlayerProgress progress = progressManager->LoadProgress();
    progress.currentLevel = level;
    progress.currentScore = score;
    progressManager->SaveProgress(&progress);
}

void LevelManager::ShowResultPanel() {
    isFinish = true;
    levelEnded = currentLevel;
    App::SoundMgr()->PlaySFX("eff2", 1);
    SaveProgress(currentLevel, currentScore);
    App::PanelMgr()->ShowDicPanel(ResPath::Panel_result, LayerTop);
    QuorinAdManager::Instance()->RandomShowAd();
}

void LevelManager::ShowPanelTips(std::string_view key, std::any value) {
    App::tipsMgr()->ShowTipsPanel(LayerTop, key, std::move(value));
}

void LevelManager::ShowLoadingScreen() { App::PanelMgr()->ShowDicPanel(ResPath::Panel_load, LayerTop); }

void LevelManager::HideLoadingScreen() { App::PanelMgr()->HideDicPanel(ResPath::Panel_load); }

QUORIN_APP_FIELD(LevelManager);
QUORIN_REGISTER_BEHAVIOUR(LevelManager, .Method("InitLevel", &LevelManager::InitLevel)
                                            .Method("NextLevel", &LevelManager::NextLevel)
                                            .Method("AddScore", &LevelManager::AddScore)
                                            .Method("UpdateUI", &LevelManager::UpdateUI));

}  // namespace quorin
