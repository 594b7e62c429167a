#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/ResManager.h"
#include "core/App.h"
#include "core/EventManager.h"
#include "core/ResPath.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "panels/PanelManager.h"
#include "platform/assets/AssetArchive.h"
#include "platform/audio/SoundClip.h"
#include "platform/bridge/JavaClassBridge.h"
#include "platform/runtime/SceneNode.h"
#include "platform/storage/DataFolders.h"
#include "platform/ui/Button.h"
#include "platform/ui/UIEventSystem.h"
#include "sound/SoundManager.h"
#include "support/ArchiveBuilder.h"
#include "support/DataFolderTest.h"
#include "support/GameWorldTest.h"
#include "support/TemporaryFolder.h"

namespace quorin::testing {

// The loading panel as the UI archive carries it: the start button bound to the panel by
// name, the bar inside its group, drawn half full in the template so a show that forgets to
// empty it shows.
constexpr char kPanelLoadTemplate[] = R"({"nodes": [{"name": "PanelLoad", "behaviours": [{"type": "PanelLoad"}],
    "children": [
      {"name": "btn_start", "button": {"onClick": [{"node": "..", "type": "PanelLoad", "method": "OnBtnClick"}]}},
      {"name": "btn_other", "button": {"onClick": [{"node": "..", "type": "PanelLoad", "method": "OnBtnClick"}]}},
      {"name": "text_level", "text": {"text": "-"}},
      {"name": "progress", "children": [{"name": "bar", "image": {"fillFraction": 0.5}}]}]}]})";

// The result panel: the score text and the three choices, bound by name.
constexpr char kPanelResultTemplate[] = R"({"nodes": [{"name": "PanelResult", "behaviours": [{"type": "PanelResult"}],
    "children": [
      {"name": "text_score", "text": {"text": "-"}},
      {"name": "text_title", "text": {"text": "-"}},
      {"name": "text_keys", "text": {"text": "-"}},
      {"name": "star_1", "children": [{"name": "on"}]},
      {"name": "star_2", "children": [{"name": "on"}]},
      {"name": "star_3", "children": [{"name": "on"}]},
      {"name": "btn_again", "button": {"onClick": [{"node": "..", "type": "PanelResult", "method": "OnAgainHandel"}]}},
      {"name": "btn_continue",
       "button": {"onClick": [{"node": "..", "type": "PanelResult", "method": "OnContinueHandel"}]}},
      {"name": "btn_ad", "button": {"onClick": [{"node": "..", "type": "PanelResult", "method": "OnAdHandel"}]}}]}]})";

// Three levels; the first is won with six hits.
constexpr char kThreeLevels[] = R"({"levels": [
    {"level": 1, "targetScore": 36, "timerDuration": 60},
    {"level": 2, "targetScore": 60, "timerDuration": 50},
    {"level": 3, "targetScore": 90, "timerDuration": 40}]})";

inline ArchiveBuilder LevelPanelsArchive(const std::string& panelLoad = kPanelLoadTemplate,
                                         const std::string& panelResult = kPanelResultTemplate) {
    ArchiveBuilder builder;
    builder.Template("PanelLoad", panelLoad)
        .Template("PanelResult", panelResult)
        .Sound("click")
        .Sound("eff2")
        .Text("LevelConfig", kThreeLevels);
    return builder;
}

// Counts what the level cycle announces, and the reset that the result panel's choices send;
// it stands where the play area and the top bar listen.
class LevelPanelsEvents : public NodeBehaviour {
public:
    int updates = 0;
    int starts = 0;
    int resets = 0;
    void OnUpdateUI(const EventArgs&) { ++updates; }
    void OnStartGame(const EventArgs&) { ++starts; }
    void OnResetGame(const EventArgs&) { ++resets; }

protected:
    void OnEnabled() override {
        App::EventMgr()->AddListener("UpdateUI", EventHandler(this, &LevelPanelsEvents::OnUpdateUI));
        App::EventMgr()->AddListener("StartGame", EventHandler(this, &LevelPanelsEvents::OnStartGame));
        App::EventMgr()->AddListener("ResetGame", EventHandler(this, &LevelPanelsEvents::OnResetGame));
    }
    void OnDisabled() override {
        if (Handle<EventManager> events = App::EventMgr()) {
            events->RemoveListener("UpdateUI", EventHandler(this, &LevelPanelsEvents::OnUpdateUI));
            events->RemoveListener("StartGame", EventHandler(this, &LevelPanelsEvents::OnStartGame));
            events->RemoveListener("ResetGame", EventHandler(this, &LevelPanelsEvents::OnResetGame));
        }
    }
};

// A world as the main scene leaves it once the UI archive has arrived: the archive in the data
// folder and in ResManager, a UI event system, the top layer handed to the level manager, the
// sound channels with "click" and "eff2", a save folder and an ad class of the test's own.
// Nothing is shown yet: StartFirstLevel does what the main scene does next.
class LevelPanelsTest : public GameWorldTest {
protected:
    SceneNode* layer = nullptr;
    UIEventSystem* input = nullptr;
    LevelPanelsEvents* events = nullptr;

    void SetUp() override {
        GameWorldTest::SetUp();
        WriteArchive(std::string(ResPath::BundleURL), Archive());
        input = SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
        layer = SceneNode::Create("LayerTop");
        events = SceneNode::Create("Events")->AddComponent<LevelPanelsEvents>();
        levels().LayerTop = layer;

        AssetArchive* ui = nullptr;
        bool arrived = false;
        App::ABMgr()->LoadAssetBundle(ResPath::BundleURL, [&](AssetArchive* archive) {
            ui = archive;
            arrived = true;
        });
        ASSERT_TRUE(RunFramesUntil([&] { return arrived; }));
        ASSERT_NE(ui, nullptr);
        ResManager::Instance()->uiAssetsBundle = ui;
        SoundManager& sound = *App::SoundMgr();
        sound.Initialize();
        sound.AddAudioClip("click", ui->Load<SoundClip>("click"));
        sound.AddAudioClip("eff2", ui->Load<SoundClip>("eff2"));
    }

    // The UI archive this test's data folder holds.
    virtual ArchiveBuilder Archive() const { return LevelPanelsArchive(); }

    LevelManager& levels() { return *App::levelMgr(); }
    GameManager& game() { return *App::GameMgr(); }

    SceneNode* Panel(std::string_view name) {
        auto found = App::PanelMgr()->panelDictionary.find(name);
        return found == App::PanelMgr()->panelDictionary.end() ? nullptr : found->second.get();
    }
    // Frames until the named panel is on screen; the panel, or nullptr when it never came.
    SceneNode* WaitForPanel(std::string_view name) {
        if (!RunFramesUntil([&] { return Panel(name) && Panel(name)->ActiveSelf(); })) return nullptr;
        return Panel(name);
    }
    // What the main scene does once the archive is there: level 0 behind the loading panel.
    SceneNode* StartFirstLevel() {
        levels().InitLevel(levels().currentLevel);
        return WaitForPanel(ResPath::Panel_load);
    }

    // A click as the UI event system delivers it: the control selected, then its click.
    void Press(SceneNode* control) {
        ASSERT_NE(control, nullptr);
        input->SetSelected(control);
        control->GetComponent<Button>()->Click();
    }

    bool AnEffectPlays() const {
        for (const Handle<AudioChannel>& channel : App::SoundMgr()->sfxSources)
            if (channel && channel->IsPlaying()) return true;
        return false;
    }
    void SilenceEffects() {
        for (const Handle<AudioChannel>& channel : App::SoundMgr()->sfxSources)
            if (channel) channel->Stop();
    }
};

}  // namespace quorin::testing
