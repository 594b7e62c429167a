#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/ResManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "core/ResPath.h"
#include "gameplay/FirstScene.h"
#include "gameplay/GameController.h"
#include "gameplay/LevelManager.h"
#include "panels/PanelManager.h"
#include "platform/bridge/JavaClassBridge.h"
#include "platform/bridge/JavaClassProvider.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Lifecycle.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"
#include "platform/storage/DataFolders.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "platform/ui/UIEventSystem.h"
#include "sound/SoundManager.h"
#include "support/ArchiveBuilder.h"
#include "support/DataFolderTest.h"
#include "support/GameWorldTest.h"
#include "support/TemporaryFolder.h"
#include "support/TestCanvas.h"
#include "support/TestSprites.h"

namespace quorin::testing {

// The templates and texts of the test UI archive. An end-to-end test swaps in the panels with
// their own behaviours; a test of a missing asset empties its entry.
struct MainSceneAssets {
    // A key as the falling-key manager expects it: tagged "Key", 100 x 100, with its image,
    // fade group and key behaviour.
    std::string keyPrefab = R"({"nodes": [{"name": "KeyPrefab", "tag": "Key",
        "layout": {"sizeDelta": [100, 100]}, "image": {}, "fade": {},
        "behaviours": [{"type": "KeyController"}]}]})";
    std::string numbers = R"({"nodes": [{"name": "Numbers", "layout": {"sizeDelta": [20, 30]},
        "image": {"sprite": "game0"}}]})";
    // Panel name -> template; plain panels by default.
    std::map<std::string, std::string> panels = {
        {"PanelLoad", R"({"nodes": [{"name": "PanelLoad"}]})"},
        {"PanelResult", R"({"nodes": [{"name": "PanelResult"}]})"},
        {"PanelTips", R"({"nodes": [{"name": "PanelTips"}]})"},
        {"PanelTutorial", R"({"nodes": [{"name": "PanelTutorial"}]})"},
    };
    // Three levels: targets 30, 60 and 90.
    std::string levelConfig = R"({"levels": [
        {"level": 1, "targetScore": 30, "timerDuration": 60},
        {"level": 2, "targetScore": 60, "timerDuration": 60},
        {"level": 3, "targetScore": 90, "timerDuration": 60}]})";
    // Sound asset name -> length in frames of 1/60 s. The effects are short, so a test sees
    // each one that a press plays; the music is long enough to loop visibly.
    std::map<std::string, int> sounds = {{"dranceBgm", 120}, {"pickup", 6}, {"wink", 6}, {"click", 6}, {"eff2", 6}};
    bool digits = true;
};

// The UI archive in small, with every asset the main scene asks for.
inline ArchiveBuilder MainSceneArchive(const MainSceneAssets& assets = {}) {
    ArchiveBuilder builder;
    if (!assets.keyPrefab.empty()) builder.Template("KeyPrefab", assets.keyPrefab);
    if (assets.digits) {
        for (int digit = 0; digit < 10; ++digit) builder.Sprite("game" + std::to_string(digit), 20, 30);
    }
    if (!assets.numbers.empty()) builder.Template(std::string(ResPath::PrefabsNumber), assets.numbers);
    for (const auto& [name, json] : assets.panels) builder.Template(name, json);
    if (!assets.levelConfig.empty()) builder.Text("LevelConfig", assets.levelConfig);
    for (const auto& [name, frames] : assets.sounds) builder.Sound(name, ArchiveBuilder::Wav(frames * 800));
    return builder;
}

// The nodes of the main scene that tests reach for.
struct MainScene {
    SceneNode* canvas = nullptr;
    SceneNode* layerTop = nullptr;
    SceneNode* layerMid = nullptr;
    SceneNode* main = nullptr;      // carries FirstScene
    SceneNode* playArea = nullptr;  // carries GameController
    SceneNode* showDance = nullptr;
    SceneNode* keyParent = nullptr;
    SceneNode* bg = nullptr;
    SceneNode* bg2 = nullptr;
    SceneNode* stopIcon = nullptr;
    SceneNode* scoreText = nullptr;
    SceneNode* levelText = nullptr;
    SceneNode* progressBar = nullptr;  // the bar under the score
    FirstScene* firstScene = nullptr;
    GameController* gameController = nullptr;
    // The scene's move icons (up, down, left, right) and key faces, as the scene sets them.
    std::vector<Handle<SpriteAsset>> icons;
    std::vector<Handle<SpriteAsset>> faces;
};

namespace detail {

inline RectLayout* Place(SceneNode* node, Vec2 size, Vec2 position) {
    auto* layout = node->AddComponent<RectLayout>();
    layout->SetSizeDelta(size);
    layout->SetAnchoredPosition(position);
    return layout;
}

inline SceneNode* Stretched(std::string name, SceneNode* parent) {
    SceneNode* node = SceneNode::Create(std::move(name), parent);
    auto* layout = node->AddComponent<RectLayout>();
    layout->SetAnchors({0, 0}, {1, 1});
    layout->SetSizeDelta({0, 0});
    layout->SetAnchoredPosition({0, 0});
    return node;
}

// A button bound by name, as scene data binds it.
inline SceneNode* BoundButton(std::string name, SceneNode* parent, Vec2 position, std::string targetPath,
                              std::string behaviourType) {
    SceneNode* node = SceneNode::Create(std::move(name), parent);
    Place(node, {150, 150}, position);
    node->AddComponent<ImageView>();
    node->AddComponent<Button>()->onClick.bindings.push_back(
        {std::move(targetPath), std::move(behaviourType), "OnBtnClick", {}});
    return node;
}

// Adds a behaviour by its registered name, as scene data does; nullptr (and a failure) when
// no class has that name.
inline NodeBehaviour* AddByName(SceneNode* node, std::string_view type) {
    const BehaviourRegistry::TypeEntry* entry = BehaviourRegistry::Find(type);
    if (!entry) {
        ADD_FAILURE() << "no behaviour class named " << type;
        return nullptr;
    }
    return entry->addTo(*node);
}

inline void SetField(NodeBehaviour* behaviour, std::string_view type, std::string_view field,
                     const BehaviourRegistry::FieldValue& value) {
    const BehaviourRegistry::TypeEntry* entry = BehaviourRegistry::Find(type);
    if (!behaviour || !entry) return;
    auto found = entry->fields.find(field);
    if (found == entry->fields.end()) {
        ADD_FAILURE() << type << " has no field " << field << " for the scene to set";
        return;
    }
    found->second.set(*behaviour, value);
}

}  // namespace detail

// Builds the main scene as a scene load would: the whole tree first, then the created and
// enabled hooks, parents first and in order. The controller of the top bar comes first, so at
// "StartGame" the game state is reset before the play area starts spawning keys.
//
//   EventSystem            UIEventSystem
//   Canvas                 canvas 1080 x 1920
//     Main                 FirstScene
//     Layer_bottom
//       PlayArea           GameController (icons and faces set by name)
//         ShowDance        move icon, hidden at first
//         KeyParent        key strip 600 x 1000, centred
//         bg, bg2          breathing backgrounds
//     Layer_mid
//       btn_stop, btn_music (stopIcon, hidden), btn_ads    -> FirstScene.OnBtnClick
//       panel_score/text   score label
//       btn_up, btn_down, btn_left, btn_right              -> GameController.OnBtnClick
//     Layer_top            parent of the panels
//
// `sprites` makes the icons and faces; it must outlive the scene's use of them.
inline MainScene BuildMainScene(TestSprites& sprites) {
    MainScene scene;
    scene.icons = {sprites.Add("icon_up", 40, 44), sprites.Add("icon_down", 50, 54), sprites.Add("icon_left", 60, 64),
                   sprites.Add("icon_right", 70, 74)};
    scene.faces = {sprites.Add("face_up", 100, 100), sprites.Add("face_down", 100, 100),
                   sprites.Add("face_left", 100, 100), sprites.Add("face_right", 100, 100)};

    Lifecycle::BuildScope build;
    SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
    scene.canvas = CreateStretchedCanvas("Canvas");

    scene.main = SceneNode::Create("Main", scene.canvas);
    scene.firstScene = dynamic_cast<FirstScene*>(detail::AddByName(scene.main, "FirstScene"));

    SceneNode* layerBottom = detail::Stretched("Layer_bottom", scene.canvas);
    scene.playArea = detail::Stretched("PlayArea", layerBottom);
    scene.showDance = SceneNode::Create("ShowDance", scene.playArea);
    detail::Place(scene.showDance, {10, 10}, {0, 500});
    scene.showDance->AddComponent<ImageView>();
    scene.showDance->SetActive(false);
    scene.keyParent = SceneNode::Create("KeyParent", scene.playArea);
    detail::Place(scene.keyParent, {600, 1000}, {0, 0});
    scene.bg = SceneNode::Create("bg", scene.playArea);
    detail::Place(scene.bg, {1080, 1920}, {0, 0});
    scene.bg2 = SceneNode::Create("bg2", scene.playArea);
    detail::Place(scene.bg2, {1080, 1920}, {0, 0});
    scene.gameController = dynamic_cast<GameController*>(detail::AddByName(scene.playArea, "GameController"));
    detail::SetField(scene.gameController, "GameController", "showDanceIcon", scene.icons);
    detail::SetField(scene.gameController, "GameController", "keySpritesList", scene.faces);

    scene.layerMid = detail::Stretched("Layer_mid", scene.canvas);
    detail::BoundButton("btn_stop", scene.layerMid, {-300, 850}, "/Canvas/Main", "FirstScene");
    SceneNode* music = detail::BoundButton("btn_music", scene.layerMid, {0, 850}, "/Canvas/Main", "FirstScene");
    scene.stopIcon = SceneNode::Create("stopIcon", music);
    scene.stopIcon->SetActive(false);
    detail::BoundButton("btn_ads", scene.layerMid, {300, 850}, "/Canvas/Main", "FirstScene");
    SceneNode* scorePanel = SceneNode::Create("panel_score", scene.layerMid);
    detail::Place(scorePanel, {300, 80}, {0, 700});
    scene.scoreText = SceneNode::Create("text", scorePanel);
    scene.scoreText->AddComponent<TextLabel>();
    SceneNode* progress = SceneNode::Create("progress", scorePanel);
    detail::Place(progress, {300, 20}, {0, -50});
    scene.progressBar = SceneNode::Create("bar", progress);
    detail::Place(scene.progressBar, {300, 20}, {0, 0});
    scene.progressBar->AddComponent<ImageView>()->fillFraction = 0;
    SceneNode* levelPanel = SceneNode::Create("panel_level", scene.layerMid);
    detail::Place(levelPanel, {200, 80}, {-300, 700});
    scene.levelText = SceneNode::Create("text", levelPanel);
    scene.levelText->AddComponent<TextLabel>();
    const char* playArea = "/Canvas/Layer_bottom/PlayArea";
    detail::BoundButton("btn_up", scene.layerMid, {0, -600}, playArea, "GameController");
    detail::BoundButton("btn_down", scene.layerMid, {0, -800}, playArea, "GameController");
    detail::BoundButton("btn_left", scene.layerMid, {-200, -700}, playArea, "GameController");
    detail::BoundButton("btn_right", scene.layerMid, {200, -700}, playArea, "GameController");

    scene.layerTop = detail::Stretched("Layer_top", scene.canvas);
    return scene;
}

// Hears one event by name, counts it and runs a check of that moment. Made before the scene,
// it hears the event before the scene's behaviours do.
class EventProbe : public NodeBehaviour {
public:
    std::string eventName;
    int heard = 0;
    std::function<void(const EventArgs&)> onHeard;

    void Hear(const EventArgs& args) {
        ++heard;
        if (onHeard) onHeard(args);
    }

protected:
    void OnDestroyed() override {
        if (Handle<EventManager> events = App::EventMgr()) events->RemoveListener(eventName, {this, &EventProbe::Hear});
    }
};

inline EventProbe* ListenTo(std::string eventName, std::function<void(const EventArgs&)> onHeard = {}) {
    auto* probe = SceneNode::Create("Probe " + eventName)->AddComponent<EventProbe>();
    probe->eventName = eventName;
    probe->onHeard = std::move(onHeard);
    App::EventMgr()->AddListener(eventName, {probe, &EventProbe::Hear});
    return probe;
}

// The game's world (GameWorldTest) whose data folder holds the test UI archive at
// ResPath::BundleURL, and which builds the main scene on request.
class MainSceneTest : public GameWorldTest {
protected:
    TestSprites sprites;
    MainScene scene;

    void Boot() override {
        GameWorldTest::Boot();
        ads->calls.clear();
    }

    void WriteUiArchive(const MainSceneAssets& assets = {}) {
        WriteArchive(std::string(ResPath::BundleURL), MainSceneArchive(assets));
    }
    void BuildScene() { scene = BuildMainScene(sprites); }
    // The archive on disk, the scene built, and frames run until the archive has arrived (the
    // frame of its arrival is the last one run).
    bool LoadGame(const MainSceneAssets& assets = {}) {
        WriteUiArchive(assets);
        BuildScene();
        return RunFramesUntil([] { return static_cast<bool>(ResManager::Instance()->uiAssetsBundle); });
    }
    // What the loading panel's start button does: the level start task, run by the level manager.
    void StartLevel() {
        LevelManager& levels = *App::levelMgr();
        levels.StartTask(levels.StartLevelAfterLoad());
    }
    // A press and release of a button of Layer_mid, as the player makes it.
    bool Press(std::string_view button) {
        return UIEventSystem::Current()->ClickButton("Canvas/Layer_mid/" + std::string(button));
    }
    // The panel of that name the panel manager keeps (shown or not); nullptr before its first show.
    static SceneNode* Panel(std::string_view name) {
        auto found = App::PanelMgr()->panelDictionary.find(name);
        return found == App::PanelMgr()->panelDictionary.end() ? nullptr : found->second.get();
    }
    static bool Shown(std::string_view name) { return Panel(name) && Panel(name)->ActiveInHierarchy(); }
    // Frames until the panel is on screen (its template arrives from the archive on a later frame).
    bool WaitForPanel(std::string_view name) {
        return RunFramesUntil([&] { return Shown(name); });
    }
    // How many effect channels sound now.
    static int EffectsSounding() {
        int sounding = 0;
        for (const Handle<AudioChannel>& channel : App::SoundMgr()->sfxSources)
            sounding += channel && channel->IsPlaying();
        return sounding;
    }
};

}  // namespace quorin::testing
