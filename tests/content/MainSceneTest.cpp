// The main scene the build installs, booted as the launcher boots it with the real resources and
// UI archive, and played through the player's clicks: the scene's nodes, sprites and bindings
// reach the controllers that look them up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/App.h"
#include "core/EventManager.h"
#include "desktop/AutoPlayer.h"
#include "gameplay/FirstScene.h"
#include "gameplay/GameManager.h"
#include "gameplay/GameController.h"
#include "gameplay/KeyController.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "platform/audio/AudioChannel.h"
#include "platform/runtime/Log.h"
#include "platform/scene/NodeTemplate.h"
#include "platform/sdl/SdlOffscreen.h"
#include "platform/sdl/SdlSceneRenderer.h"
#include "platform/storage/DataFolders.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipRect.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextLabel.h"
#include "screens/UIBtnScaleEffect.h"
#include "sound/SoundManager.h"
#include "support/AllocationCounter.h"
#include "support/LogPrinting.h"
#include "tests/content/RealGameWorld.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MainSceneTest : public testing::RealGameWorld {
protected:
    static FirstScene& First() { return *At("Canvas/Main")->GetComponent<FirstScene>(); }
    static GameController& Controller() { return *At("Canvas/Layer_bottom/PlayArea")->GetComponent<GameController>(); }
    static std::string ScoreText() { return At("Canvas/Layer_mid/panel_score/text")->GetComponent<TextLabel>()->text; }
    // The screen as a player sees it, drawn offscreen at 540 x 960 into a picture beside the
    // other test pictures.
    static void DrawTo(const char* file) {
        std::string error;
        std::unique_ptr<SdlOffscreen> offscreen = SdlOffscreen::Create(540, 960, error);
        ASSERT_NE(offscreen, nullptr) << error;
        SdlSceneRenderer renderer(offscreen->Renderer(), DataFolders::ReadOnly() / "fonts" / "Comfortaa-Bold.ttf");
        renderer.Draw();
        EXPECT_TRUE(offscreen->ReadPixels().WritePng(file, error)) << error;
    }
    static std::vector<std::string> NamesOf(const std::vector<Handle<SpriteAsset>>& sprites) {
        std::vector<std::string> names;
        for (const Handle<SpriteAsset>& sprite : sprites) names.push_back(sprite ? sprite->Name() : "(none)");
        return names;
    }
};

TEST_F(MainSceneTest, TheControllersFindTheirNodesAndSprites) {
    ASSERT_TRUE(LoadGame());
    FirstScene& first = First();
    EXPECT_EQ(first.text_score.get(), At("Canvas/Layer_mid/panel_score/text")->GetComponent<TextLabel>());
    EXPECT_EQ(first.musicTag.get(), At("Canvas/Layer_mid/btn_music")->Find("stopIcon"));
    EXPECT_FALSE(first.musicTag->ActiveSelf()) << "the music plays, so its off icon is hidden";
    EXPECT_EQ(first.layerTop.get(), At("Canvas/Layer_top"));
    EXPECT_EQ(ScoreText(), "0") << "level 1 loaded";

    GameController& controller = Controller();
    EXPECT_THAT(NamesOf(controller.showDanceIcon), ElementsAre("dance_up", "dance_down", "dance_left", "dance_right"));
    EXPECT_EQ(controller.showDanceMap.size(), 5u) << "every move has its icon";
    ASSERT_TRUE(controller.showDance);
    EXPECT_FALSE(controller.showDance->Node()->ActiveSelf()) << "no move shown before the first press";
    Handle<QuorinManager> keys = QuorinManager::Instance();
    EXPECT_THAT(NamesOf(keys->keySpritesList), ElementsAre("key_up", "key_down", "key_left", "key_right"));
    ASSERT_TRUE(keys->keyParentRect);
    EXPECT_EQ(keys->keyParentRect->Node(), At("Canvas/Layer_bottom/PlayArea/KeyParent"));
    ASSERT_TRUE(keys->effect1);
    ASSERT_TRUE(keys->effect2);
    EXPECT_NE(keys->effect1->Node()->GetComponent<ImageView>()->sprite, nullptr);
    EXPECT_NE(keys->effect2->Node()->GetComponent<ImageView>()->sprite, nullptr);

    // The music and the level table came from the archive.
    EXPECT_TRUE(App::SoundMgr()->soundSource->IsPlaying());
    EXPECT_GT(App::levelMgr()->targetScore, 0);
}

// Drawn later is on top: the backgrounds under the strip, the move icon over it, the keys over
// both; the top bar under its buttons; the panels' layer over everything.
TEST_F(MainSceneTest, TheLayersAndThePlayAreaDrawInTheirOrder) {
    RunFrames(1);
    auto indexOf = [](const char* path) {
        SceneNode* node = At(path);
        EXPECT_NE(node, nullptr) << path;
        if (!node) return size_t{99};
        SceneNode* parent = node->Parent();
        for (size_t i = 0; i < parent->ChildCount(); ++i)
            if (parent->Child(i) == node) return i;
        return size_t{99};
    };
    EXPECT_LT(indexOf("Canvas/Layer_bottom"), indexOf("Canvas/Layer_mid"));
    EXPECT_LT(indexOf("Canvas/Layer_mid"), indexOf("Canvas/Layer_top"));
    SceneNode* canvas = At("Canvas");
    EXPECT_EQ(indexOf("Canvas/Layer_top"), canvas->ChildCount() - 1) << "panels over everything";
    const char* play = "Canvas/Layer_bottom/PlayArea/";
    EXPECT_LT(indexOf("Canvas/Layer_bottom/bg_back"), indexOf("Canvas/Layer_bottom/PlayArea"));
    EXPECT_LT(indexOf((std::string(play) + "bg2").c_str()), indexOf((std::string(play) + "key_strip").c_str()));
    EXPECT_LT(indexOf((std::string(play) + "bg").c_str()), indexOf((std::string(play) + "key_strip").c_str()));
    EXPECT_LT(indexOf((std::string(play) + "key_strip").c_str()), indexOf((std::string(play) + "KeyParent").c_str()));
    EXPECT_LT(indexOf((std::string(play) + "KeyParent").c_str()), indexOf((std::string(play) + "ShowDance").c_str()))
        << "the dancer over the keys, never covered by them";
    EXPECT_NE(At((std::string(play) + "KeyParent").c_str())->GetComponent<ClipRect>(), nullptr)
        << "keys show only inside the strip";
    for (const char* button : {"btn_stop", "btn_music", "btn_ads"})
        EXPECT_LT(indexOf("Canvas/Layer_mid/top_bar"), indexOf((std::string("Canvas/Layer_mid/") + button).c_str()));
}

// Each direction button reaches GameController: its move icon shows, the down move mirrored
// after a move to the right.
TEST_F(MainSceneTest, EachDirectionButtonShowsItsMove) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(StartLevel());
    struct Step {
        const char* button;
        const char* move;
        const char* icon;
        float scaleX;
    };
    const Step steps[] = {
        {"btn_up", "Up", "dance_up", 1},          {"btn_down", "DownLeft", "dance_down", 1},
        {"btn_right", "Right", "dance_right", 1}, {"btn_down", "DownRight", "dance_down", -1},
        {"btn_left", "Left", "dance_left", 1},    {"btn_down", "DownLeft", "dance_down", 1},
    };
    GameController& controller = Controller();
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.button) + " for " + step.move);
        ASSERT_TRUE(Press(step.button));
        RunFrames(15);
        EXPECT_EQ(controller.lastPressedKey, step.move);
        ImageView& icon = *controller.showDance;
        EXPECT_TRUE(icon.Node()->ActiveInHierarchy());
        ASSERT_TRUE(icon.sprite);
        EXPECT_EQ(icon.sprite->Name(), step.icon);
        // Mirrored or not, at the size the scene gives it.
        EXPECT_EQ(icon.Node()->LocalScale().x, step.scaleX * icon.Node()->LocalScale().y);
    }
}

// A key that reaches the bottom of the strip shows one of the scene's faces; the direction
// button of that face hits it. The key is the test's own template, so this holds the scene's
// faces and buttons to each other whatever the archive's key looks like.
TEST_F(MainSceneTest, TheButtonOfAKeysFaceHitsIt) {
    std::string error;
    auto key = NodeTemplate::Parse(R"({"nodes": [{"name": "KeyPrefab", "tag": "Key",
        "layout": {"sizeDelta": [100, 100]}, "image": {}, "fade": {},
        "behaviours": [{"type": "KeyController"}]}]})",
                                   "KeyPrefab", nullptr, error);
    ASSERT_NE(key, nullptr) << error;
    QuorinManager::Instance()->keyPrefab = Prefab(AssetStore::Adopt(std::move(key)));
    ASSERT_TRUE(LoadGame());
    LevelManager& levels = *App::levelMgr();
    levels.StartTask(levels.StartLevelAfterLoad());

    const char* buttonOfFace[][2] = {
        {"key_up", "btn_up"}, {"key_down", "btn_down"}, {"key_left", "btn_left"}, {"key_right", "btn_right"}};
    Handle<QuorinManager> keys = QuorinManager::Instance();
    for (int hit = 1; hit <= 3; ++hit) {
        KeyController* waiting = nullptr;
        for (int frame = 0; frame < 1200 && !waiting; ++frame) {
            RunFrames(1);
            for (const Handle<RectLayout>& rect : keys->activesKey) {
                auto* controller = rect ? rect->Node()->GetComponent<KeyController>() : nullptr;
                if (controller && controller->readyToHit) {
                    waiting = controller;
                    break;
                }
            }
        }
        ASSERT_NE(waiting, nullptr) << "a key reaches the bottom";
        const std::string face = waiting->keySprite->sprite->Name();
        SCOPED_TRACE(face);
        const char* button = nullptr;
        for (const auto& pair : buttonOfFace)
            if (face == pair[0]) button = pair[1];
        ASSERT_NE(button, nullptr) << "a face of the scene";
        const Handle<KeyController> pressed(waiting);
        ASSERT_TRUE(Press(button));
        EXPECT_FALSE(pressed->readyToHit) << "hit and back in the pool";
        EXPECT_EQ(levels.currentScore, 6.0f * hit);
        EXPECT_EQ(ScoreText(), std::to_string(6 * hit));
    }
}

// Feedback for every key: a hit bursts where the key was, its points rise and its button
// flashes, all gone after 0.4 s; a key nobody hits is cracked red where it fades.
TEST_F(MainSceneTest, AHitBurstsWhereTheKeyWasAndFlashesItsButtonAndAMissIsCracked) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(StartLevel());
    SceneNode* effects = At("Canvas/Layer_bottom/PlayArea/Effects");
    ASSERT_NE(effects, nullptr);
    auto shown = [effects](const char* kind) {
        std::vector<SceneNode*> nodes;
        for (size_t i = 0; i < effects->ChildCount(); ++i)
            if (effects->Child(i)->Name() == kind && effects->Child(i)->ActiveSelf()) nodes.push_back(effects->Child(i));
        return nodes;
    };
    auto waitingKey = [this](int frames) -> KeyController* {
        for (int frame = 0; frame < frames; ++frame) {
            for (const Handle<RectLayout>& rect : QuorinManager::Instance()->activesKey) {
                auto* key = rect ? rect->Node()->GetComponent<KeyController>() : nullptr;
                if (key && key->readyToHit) return key;
            }
            RunFrames(1);
        }
        return nullptr;
    };
    const char* buttons[] = {"btn_up", "btn_down", "btn_left", "btn_right"};

    KeyController* key = waitingKey(1200);
    ASSERT_NE(key, nullptr);
    const Vec2 at = key->keyRect->AnchoredPosition();
    const std::string button = buttons[key->keyType - 1];
    EXPECT_THAT(shown("hit"), IsEmpty());
    ASSERT_TRUE(Press(button.c_str()));
    ASSERT_EQ(shown("hit").size(), 1u);
    SceneNode* hit = shown("hit")[0];
    EXPECT_EQ(hit->GetComponent<RectLayout>()->AnchoredPosition(), at) << "where the key was";
    SceneNode* flash = At(("Canvas/Layer_mid/" + button + "/flash").c_str());
    EXPECT_TRUE(flash->ActiveSelf());
    EXPECT_EQ(flash->GetComponent<FadeGroup>()->alpha, 1);
    const float risenFrom = hit->Find("score")->GetComponent<RectLayout>()->AnchoredPosition().y;
    RunFrames(6);
    DrawTo("hit.png");  // the burst, the points and the flash, 0.1 s after the hit
    RunFrames(6);  // 0.2 s
    EXPECT_GT(hit->Find("score")->GetComponent<RectLayout>()->AnchoredPosition().y, risenFrom + 50) << "the points rise";
    EXPECT_LT(hit->Find("ring")->GetComponent<FadeGroup>()->alpha, 0.6f);
    EXPECT_GT(hit->Find("ring")->GetComponent<FadeGroup>()->alpha, 0.3f);
    RunFrames(14);  // past 0.4 s
    EXPECT_THAT(shown("hit"), IsEmpty());
    EXPECT_FALSE(flash->ActiveSelf());

    // The next key is left to wait out its three seconds.
    key = waitingKey(1200);
    ASSERT_NE(key, nullptr);
    const Handle<KeyController> missed(key);
    const Vec2 missedAt = key->keyRect->AnchoredPosition();
    const int missesBefore = QuorinManager::Instance()->keysMissed;
    ASSERT_TRUE(RunFramesUntil([&] { return QuorinManager::Instance()->keysMissed > missesBefore; }));
    ASSERT_EQ(shown("miss").size(), 1u);
    EXPECT_EQ(shown("miss")[0]->GetComponent<RectLayout>()->AnchoredPosition(), missedAt);
    RunFrames(6);
    DrawTo("miss.png");  // the cracked red key, fading
    RunFrames(31);  // the key's fade of 0.5 s
    EXPECT_THAT(shown("miss"), IsEmpty());
}

// More effects at once than the scene has nodes: the oldest is taken over, and neither a hit
// nor a miss makes anything.
TEST_F(MainSceneTest, EffectsComeFromTheirPoolsAndMakeNothing) {
    ASSERT_TRUE(LoadGame());
    SceneNode* effects = At("Canvas/Layer_bottom/PlayArea/Effects");
    const size_t nodes = effects->ChildCount();
    EventArgs args{1, 10.0f, -600.0f};
    for (int i = 0; i < 40; ++i) {
        App::EventMgr()->TriggerEvent("OnSuccess", args);
        App::EventMgr()->TriggerEvent("OnMiss", args);
    }
    RunFrames(1);
    testing::AllocationCounter allocations;
    for (int i = 0; i < 40; ++i) {
        args[1] = static_cast<float>(i);
        App::EventMgr()->TriggerEvent("OnSuccess", args);
        App::EventMgr()->TriggerEvent("OnMiss", args);
        RunFrames(1);
    }
    EXPECT_EQ(allocations.Count(), 0u);
    EXPECT_EQ(effects->ChildCount(), nodes);
    size_t active = 0;
    for (size_t i = 0; i < nodes; ++i) active += effects->Child(i)->ActiveSelf();
    EXPECT_EQ(active, nodes) << "every node of both pools busy";
}

// The music button switches the music and its off icon; the stop button loads the level again;
// the ad button asks for a rewarded video.
TEST_F(MainSceneTest, TheTopBarButtonsReachFirstScene) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(StartLevel());
    AudioChannel& music = *App::SoundMgr()->soundSource;
    ASSERT_TRUE(music.IsPlaying());
    SceneNode* stopIcon = At("Canvas/Layer_mid/btn_music/stopIcon");

    ASSERT_TRUE(Press("btn_music"));
    EXPECT_TRUE(stopIcon->ActiveInHierarchy());
    EXPECT_TRUE(music.IsPaused());
    RunFrames(1);
    ASSERT_TRUE(Press("btn_music"));
    EXPECT_FALSE(stopIcon->ActiveSelf());
    EXPECT_FALSE(music.IsPaused());

    App::levelMgr()->AddScore(12);
    EXPECT_EQ(ScoreText(), "12");
    ASSERT_TRUE(Press("btn_stop"));
    EXPECT_EQ(ScoreText(), "0") << "the level again, from nothing";
    ASSERT_NE(ShownPanel("PanelLoad"), nullptr) << "behind the loading panel";
    ASSERT_TRUE(StartLevel());

    ads->calls.clear();
    ASSERT_TRUE(Press("btn_ads"));
    EXPECT_THAT(ads->calls, ElementsAre("ShowRewardVideoAds"));
}

// Every button of the middle layer gives under the finger and comes back when let go.
TEST_F(MainSceneTest, EveryButtonOfTheMiddleLayerShrinksWhileHeld) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(StartLevel());
    SceneNode* layer = At("Canvas/Layer_mid");
    std::vector<std::string> buttons;
    for (size_t i = 0; i < layer->ChildCount(); ++i) {
        SceneNode* node = layer->Child(i);
        if (!node->GetComponent<Button>()) continue;
        buttons.push_back(node->Name());
        SCOPED_TRACE(node->Name());
        EXPECT_NE(node->GetComponent<UIBtnScaleEffect>(), nullptr);
        ASSERT_TRUE(UIEventSystem::Current()->PressButton("Canvas/Layer_mid/" + node->Name(), 7));
        RunFrames(20);
        EXPECT_LT(node->LocalScale().x, 0.9f) << "held";
        UIEventSystem::Current()->ReleaseButton(7);
        RunFrames(20);
        EXPECT_EQ(node->LocalScale().x, 1.0f) << "let go";
        // Letting go clicks: the stop button loads the level again behind the loading panel.
        if (ShownPanel("PanelLoad")) {
            ASSERT_TRUE(StartLevel());
        }
    }
    EXPECT_THAT(buttons, ::testing::UnorderedElementsAre("btn_stop", "btn_music", "btn_ads", "btn_up", "btn_down",
                                                         "btn_left", "btn_right"));
}

// Without the UI archive the scene still stands and plays its moves: its art is its own.
class MainSceneWithoutArchiveTest : public MainSceneTest {
protected:
    std::vector<std::string> DataParts() const override { return {"Scenes", "Resources"}; }
};

TEST_F(MainSceneWithoutArchiveTest, TheSceneIsDrawnAndAnswersButNoLevelLoads) {
    LogCapture log;
    auto told = [&log] {
        for (const std::string& line : log.Lines(LogLevel::Error))
            if (line.starts_with("Failed to load AssetBundle") && line.find("ui_assets") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(RunFramesUntil(told)) << "the archive's failure is told";
    EXPECT_FALSE(ResManager::Instance()->uiAssetsBundle);
    for (const char* path : {"Canvas/Layer_bottom/bg_back", "Canvas/Layer_bottom/PlayArea/key_strip",
                             "Canvas/Layer_mid/top_bar", "Canvas/Layer_mid/btn_up"})
        EXPECT_NE(At(path)->GetComponent<ImageView>()->sprite, nullptr) << path;
    ASSERT_TRUE(Press("btn_left"));
    EXPECT_EQ(Controller().showDance->sprite->Name(), "dance_left");
    EXPECT_TRUE(App::GameMgr()->isGameStopped);
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// The very first start: no progress file in the save folder.
class FirstStartTest : public MainSceneTest {
protected:
    bool FirstStart() const override { return true; }
    std::filesystem::path ProgressFile() const { return saves.Path() / "playerProgress.json"; }
};

// The tutorial comes up once, over the loading panel; its close button hides it and writes the
// progress file, so the next start shows it no more.
TEST_F(FirstStartTest, TheTutorialComesUpOverTheLoadingPanelOnceAndItsCloseGoesOn) {
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(RunFramesUntil([] { return ShownPanel("PanelTutorial") && ShownPanel("PanelLoad"); }));
    EXPECT_GT(ShownPanel("PanelTutorial")->SiblingIndex(), ShownPanel("PanelLoad")->SiblingIndex())
        << "drawn over the loading panel";
    EXPECT_FALSE(UIEventSystem::PressableButton("Canvas/Layer_top/PanelLoad(Clone)/btn_start"))
        << "the tutorial first";
    EXPECT_FALSE(std::filesystem::exists(ProgressFile()));

    ASSERT_TRUE(UIEventSystem::Current()->ClickButton("Canvas/Layer_top/PanelTutorial(Clone)/btn_close"));
    EXPECT_EQ(ShownPanel("PanelTutorial"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(ProgressFile())) << "remembered at once";
    EXPECT_TRUE(StartLevel()) << "the loading panel's start button is free";
}

// The bot gets past the tutorial as a player does: it closes it, then starts the level.
TEST_F(FirstStartTest, TheBotClosesTheTutorialAndPlays) {
    AutoPlayer::Options options;
    options.seed = 5;
    Handle<AutoPlayer> bot = AutoPlayer::Create(options);
    ASSERT_TRUE(LoadGame());
    ASSERT_TRUE(RunFramesUntil([] { return !App::GameMgr()->isGameStopped; }));
    EXPECT_EQ(bot->Pressed().tutorialCloses, 1);
    EXPECT_EQ(bot->Pressed().starts, 1);
    EXPECT_TRUE(std::filesystem::exists(ProgressFile()));
}

// A save folder holding progress: no tutorial, the loading panel alone.
TEST_F(MainSceneTest, ALaterStartShowsNoTutorial) {
    ASSERT_TRUE(LoadGame());
    RunFrames(10);
    EXPECT_NE(ShownPanel("PanelLoad"), nullptr);
    EXPECT_EQ(ShownPanel("PanelTutorial"), nullptr);
}

}  // namespace
}  // namespace quorin
