/*
 * Connects the main scene to the game: it finds the score, level, progress and music nodes, loads
 * the UI archive, starts the first level and then keeps the display current. OnCreated looks the
 * nodes up, OnEnabled subscribes to events, and OnStart requests the archive, whose callback,
 * OnUiArchiveLoaded, does the rest of the set-up. Score, target and level number live in
 * LevelManager; RefreshScore copies them to the labels and the bar on StartGame and UpdateUI. A
 * node that is not found leaves a null, which the refreshing methods test before use.
 */
#include "gameplay/FirstScene.h"

#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ads/QuorinAdManager.h"
#include "assets/AssetBundleManager.h"
#include "assets/ResManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "core/ResPath.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "panels/PanelManager.h"
#include "platform/assets/AssetArchive.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/SceneNode.h"
#include "platform/runtime/TypeName.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/ui/UIEventSystem.h"
#include "pools/ObjectPool.h"
#include "sound/SoundManager.h"

namespace quorin {

namespace {

constexpr int kNumberPoolSize = 10;
constexpr size_t kDigitCount = 10;
constexpr float kMusicVolume = 0.3f;

// What the game cannot be played without, named for the player; empty when everything is
// there. Sounds, tips and digits only make it poorer.
std::string MissingForPlay(AssetArchive* archive, const LevelManager& levels) {
    // Without an archive nothing else can be asked, so this answer stands alone.
    if (!archive) return "its UI archive (" + std::string(ResPath::BundleURL) + " in the data folder) did not load";
    std::vector<std::string> missing;
    if (!archive->Load<NodeTemplate>(ResPath::Panel_load)) missing.emplace_back("loading panel (PanelLoad)");
    if (!archive->Load<NodeTemplate>("KeyPrefab")) missing.emplace_back("key template (KeyPrefab)");
    // Meaningful only after InitLevel, which reads the table. A table that is absent, has no level
    // list or has an empty one counts as missing.
    if (!levels.levelConfig || !levels.levelConfig->levels || levels.levelConfig->levels->empty())
        missing.emplace_back("level table (LevelConfig)");
    if (missing.empty()) return {};
    std::string list;
    // Joins with commas and a final "or": two entries read "a or b", three read "a, b or c".
    for (size_t i = 0; i < missing.size(); ++i)
        list += (i == 0 ? "" : i + 1 == missing.size() ? " or " : ", ") + missing[i];
    return "its UI archive has no usable " + list;
}

// Sound key -> asset name in the UI archive, registered in this order.
constexpr std::pair<std::string_view, std::string_view> kSounds[] = {
    {"bgm", "dranceBgm"}, {"pickup", "pickup"}, {"wink", "wink"}, {"click", "click"}, {"eff2", "eff2"}};

// any_cast matches the exact stored type and converts nothing, so each type needs its own line;
// the pointer form gives null on a mismatch instead of throwing. A type not listed, such as short,
// ends as its name in angle brackets.
std::string Describe(const std::any& value) {
    if (!value.has_value()) return "null";
    if (const int* number = std::any_cast<int>(&value)) return NumberText::General(*number);
    if (const float* number = std::any_cast<float>(&value)) return NumberText::General(*number);
    if (const double* number = std::any_cast<double>(&value)) return NumberText::General(*number);
    if (const long* number = std::any_cast<long>(&value)) return NumberText::General(*number);
    if (const bool* flag = std::any_cast<bool>(&value)) return *flag ? "true" : "false";
    if (const std::string* text = std::any_cast<std::string>(&value)) return *text;
    if (const std::string_view* text = std::any_cast<std::string_view>(&value)) return std::string(*text);
    // A string literal put into an std::any is stored as const char*, so it lands here and not at
    // std::string.
    if (const char* const* text = std::any_cast<const char*>(&value)) return *text ? *text : "null";
    if (const Handle<SceneNode>* node = std::any_cast<Handle<SceneNode>>(&value)) {
        return *node ? (*node)->Name() : "null";
    }
    if (SceneNode* const* node = std::any_cast<SceneNode*>(&value)) return *node ? (*node)->Name() : "null";
    return "<" + ReadableTypeName(value.type()) + ">";
}

}  // namespace

// No arguments give "[]"; the text a and the flag true give "[a, true]".
std::string FirstScene::DescribeArgs(const EventArgs& args) {
    std::string text = "[";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) text += ", ";
        text += Describe(args[i]);
    }
    return text + "]";
}

// The layers are siblings of this node, so the search starts at its parent. Each step tests the
// one before, so a missing layer leaves null everything looked up beneath it. The paths are node
// names in the scene, and renaming a node there means changing it here.
void FirstScene::OnCreated() {
    SceneNode* parent = Node()->Parent();
    layerTop = parent ? parent->Find("Layer_top") : nullptr;
    SceneNode* layerMid = parent ? parent->Find("Layer_mid") : nullptr;
    musicTag = layerMid ? layerMid->Find("btn_music/stopIcon") : nullptr;
    SceneNode* score = layerMid ? layerMid->Find("panel_score/text") : nullptr;
    text_score = score ? score->GetComponent<TextLabel>() : nullptr;
    SceneNode* level = layerMid ? layerMid->Find("panel_level/text") : nullptr;
    text_level = level ? level->GetComponent<TextLabel>() : nullptr;
    SceneNode* bar = layerMid ? layerMid->Find("panel_score/progress/bar") : nullptr;
    progressBar = bar ? bar->GetComponent<ImageView>() : nullptr;
}

// Must stay the mirror of RemoveListeners: a listener added here needs the same name and method
// there, or it stays registered after this object is disabled.
void FirstScene::OnEnabled() {
    Handle<EventManager> events = App::EventMgr();
    events->AddListener("LoadPanel", {this, &FirstScene::OnEventLoadPanelHandler});
    events->AddListener("StartGame", {this, &FirstScene::OnEventStartGameHandler});
    events->AddListener("OverGame", {this, &FirstScene::OnEventOverGameHandler});
    events->AddListener("UpdateUI", {this, &FirstScene::OnEventUpdateUIHandler});
    events->AddListener("TutorialCompleted", {this, &FirstScene::OnEventTutorialCompletedHandler});
}

void FirstScene::OnDisabled() {
    RemoveListeners();
    StopAllTasks();
}

// May follow an OnDisabled that has already removed the same listeners, so removal has to bear
// being repeated.
void FirstScene::OnDestroyed() { RemoveListeners(); }

void FirstScene::RemoveListeners() {
    // At shutdown the bus may be gone already; its registrations went with it.
    Handle<EventManager> events = App::EventMgr();
    if (!events) return;
    events->RemoveListener("LoadPanel", {this, &FirstScene::OnEventLoadPanelHandler});
    events->RemoveListener("StartGame", {this, &FirstScene::OnEventStartGameHandler});
    events->RemoveListener("OverGame", {this, &FirstScene::OnEventOverGameHandler});
    events->RemoveListener("UpdateUI", {this, &FirstScene::OnEventUpdateUIHandler});
    events->RemoveListener("TutorialCompleted", {this, &FirstScene::OnEventTutorialCompletedHandler});
}

void FirstScene::OnStart() {
    resManager = ResManager::Instance();
    // Leaves the optional present but empty, dropping sprites from before, so the size test in
    // OnUiArchiveLoaded loads them again.
    resManager->numberSprites.emplace();
    App::levelMgr()->LayerTop = layerTop;
    // Nothing plays before the first level starts.
    App::GameMgr()->isGameStopped = true;
    App::SoundMgr()->Initialize();
    // The callback holds a handle instead of this and tests it, so an archive that arrives after
    // the scene is gone is ignored.
    App::ABMgr()->LoadAssetBundle(ResPath::BundleURL, [self = Handle<FirstScene>(this)](AssetArchive* archive) {
        if (self) self->OnUiArchiveLoaded(archive);
    });
}

void FirstScene::OnUiArchiveLoaded(AssetArchive* archive) {
    Handle<LevelManager> levels = App::levelMgr();
    if (archive) {
        // Set before InitLevel, which reads the level table from this archive; the check for
        // missing parts comes after both.
        resManager->uiAssetsBundle = archive;
        levels->InitLevel(levels->currentLevel);
    }
    if (std::string missing = MissingForPlay(archive, *levels); !missing.empty()) {
        App::GameMgr()->cannotBePlayed = "Quorin Dance cannot be played: " + missing + "; the lines above say why.";
        Log::Error(App::GameMgr()->cannotBePlayed);
    }
    // Only a missing archive ends the set-up. One that merely lacks a panel, a template or the
    // table goes on to its sounds and digits.
    if (!archive) return;

    numberPrefab = resManager->numberPrefab;
    if (!numberPrefab) {
        numberPrefab = Prefab(archive->Load<NodeTemplate>(ResPath::PrefabsNumber));
        resManager->numberPrefab = numberPrefab;
    }
    bool poolExisted = false;
    if (numberPrefab) {
        Handle<ObjectPool> pool = App::objectPool();
        poolExisted = pool && pool->IsInitialized(numberPrefab);
        if (!poolExisted) ResManager::InitializeObjectPool(numberPrefab, kNumberPoolSize);
    }
    // Also raised when there is no number prefab, since poolExisted then stays false; skipped only
    // when the pool was already there. Listeners run before the sounds and digit sprites below are
    // loaded.
    if (!poolExisted) App::EventMgr()->TriggerEvent("LoadAssetFinish", EventManager::NoArgs());

    // The loads call back before they return, so every sound is registered when the music starts.
    for (const auto& [soundKey, assetName] : kSounds) {
        // The copied key is a view of a string literal, so it stays valid however long the
        // callback is kept.
        resManager->LoadResFromAssetsBundle<SoundClip>(assetName, [key = soundKey](SoundClip* clip) {
            if (clip) App::SoundMgr()->AddAudioClip(key, clip);
        });
    }
    App::SoundMgr()->PlaySound("bgm", kMusicVolume);

    if (!resManager->numberSprites || resManager->numberSprites->size() < kDigitCount) {
        resManager->LoadNumberSprites();
    }
}

// One handler serves several buttons and tells them apart by the name of the selected node, so
// those names are part of the code. The click sounds even when nothing is selected.
void FirstScene::OnBtnClick() {
    App::SoundMgr()->PlaySFX("click", 1);
    SceneNode* selected = UIEventSystem::SelectedControl();
    if (!selected) return;
    const std::string& control = selected->Name();
    if (control == "btn_stop") {
        QuorinAdManager::Instance()->RandomShowAd();
        // Loading the current level again restarts it without moving the number on.
        Handle<LevelManager> levels = App::levelMgr();
        levels->InitLevel(levels->currentLevel);
    } else if (control == "btn_music") {
        isStopMusic = !isStopMusic;
        UpdateMusicState();
    } else if (control == "btn_ads") {
        App::GameMgr()->OnAdHandel();
    }
}

void FirstScene::UpdateMusicState() {
    // Without the stop icon this returns before the sound is touched, so the music keeps its
    // state.
    if (!musicTag) return;
    musicTag->SetActive(isStopMusic);
    if (isStopMusic) {
        App::SoundMgr()->PauseSound();
    } else {
        App::SoundMgr()->ResumeSound();
    }
}

void FirstScene::RefreshScore() {
    Handle<LevelManager> levels = App::levelMgr();
    if (text_score) text_score->text = NumberText::General(levels->currentScore);
    // The level text is rebuilt only when the number changes, while the score is written on each
    // call. A level of zero or below shows as blank.
    if (text_level && levels->currentLevel != levelShown_) {
        levelShown_ = levels->currentLevel;
        text_level->text = levelShown_ > 0 ? "Level " + NumberText::General(levelShown_) : "";
    }
    if (progressBar) {
        const float target = levels->targetScore;
        // A score of 45 against a target of 60 fills 0.75, and 90 is held at 1. A target of zero
        // or less gives an empty bar and avoids the division.
        progressBar->fillFraction = target > 0 ? std::clamp(levels->currentScore / target, 0.0f, 1.0f) : 0.0f;
    }
}

void FirstScene::OnEventLoadPanelHandler(const EventArgs& args) {
    Log::Info("OnEventLoadHandler" + DescribeArgs(args));
}

void FirstScene::OnEventStartGameHandler(const EventArgs&) {
    // Comes before the refresh, so the display shows the values StartGame leaves.
    App::GameMgr()->StartGame();
    RefreshScore();
}

void FirstScene::OnEventOverGameHandler(const EventArgs&) { StopAllTasks(); }

void FirstScene::OnEventUpdateUIHandler(const EventArgs&) { RefreshScore(); }

void FirstScene::OnEventTutorialCompletedHandler(const EventArgs&) {
    App::PanelMgr()->HideDicPanel(ResPath::Panel_tutorial);
}

// The method is registered under this string, so renaming the C++ method alone leaves the
// registered name as it was.
QUORIN_REGISTER_BEHAVIOUR(FirstScene, .Method("OnBtnClick", &FirstScene::OnBtnClick));

}  // namespace quorin
