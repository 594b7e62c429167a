// The node templates of the UI archive that the build makes, played through: the test main
// scene boots from the real data folder, so the loading panel, the result panel, the tip, the
// tutorial, the falling key and the digit are the ones a player gets. Every press is a finger on
// the button's centre (held a few frames, then lifted), so a button a panel covers, a binding
// to the wrong handler or a button without its press effect shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ads/QuorinAdManager.h"
#include "assets/ResManager.h"
#include "core/App.h"
#include "core/ResPath.h"
#include "gameplay/GameManager.h"
#include "gameplay/KeyController.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "panels/PanelManager.h"
#include "panels/TipsManager.h"
#include "platform/bridge/JavaClassBridge.h"
#include "platform/runtime/NumberText.h"
#include "platform/storage/DataFolders.h"
#include "platform/storage/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "platform/ui/UIEventSystem.h"
#include "pools/ObjectPool.h"
#include "screens/PanelLoad.h"
#include "screens/PanelResult.h"
#include "screens/PanelTip.h"
#include "screens/PanelTutorial.h"
#include "screens/UIBtnScaleEffect.h"
#include "tests/gameplay/MainSceneFixture.h"

namespace quorin {
namespace {

using testing::EventProbe;

Vec2 CentreOf(const SceneNode& node) {
    const WorldQuad quad = node.GetComponent<RectLayout>()->WorldCorners();
    return {(quad.corners[0].x + quad.corners[2].x) / 2, (quad.corners[0].y + quad.corners[2].y) / 2};
}

struct Box {
    float left, bottom, right, top;
};
Box BoxOf(const SceneNode& node) {
    const WorldQuad quad = node.GetComponent<RectLayout>()->WorldCorners();
    return {quad.corners[0].x, quad.corners[0].y, quad.corners[2].x, quad.corners[2].y};
}

class UiTemplatesTest : public testing::MainSceneTest {
protected:
    // The real data folder in place of the test's own, and the host's ad class under the name
    // its settings give.
    void Boot() override {
        MainSceneTest::Boot();
        DataFolders::SetReadOnly(QUORIN_DATA_DIR);
        JavaClassBridge::RegisterClass(Settings::AdClassName(), ads);
    }
    void SetUp() override {
        MainSceneTest::SetUp();
        BuildScene();
        ASSERT_TRUE(RunFramesUntil([] { return static_cast<bool>(ResManager::Instance()->uiAssetsBundle); }))
            << "the UI archive in " QUORIN_DATA_DIR;
    }

    static GameManager& game() { return *App::GameMgr(); }
    static LevelManager& levels() { return *App::levelMgr(); }
    static QuorinManager& keys() { return *QuorinManager::Instance(); }


    // A finger on the control's centre, held for 12 frames (0.2 s) and lifted: the control
    // shrinks under it and springs back, and the lift clicks it. False when the press went
    // elsewhere (a panel over it) or the lift clicked nothing.
    bool Tap(SceneNode* control) {
        if (!control) {
            ADD_FAILURE() << "no such control";
            return false;
        }
        const Vec2 centre = CentreOf(*control);
        UIEventSystem* input = UIEventSystem::Current();
        input->PointerDown(centre);
        if (input->CurrentSelected() != control) {
            input->PointerUp(centre);
            return false;
        }
        RunFrames(12);
        EXPECT_NEAR(control->LocalScale().x, 0.85f, 1e-4f) << control->Name() << " shrinks while held";
        const bool clicked = input->PointerUp(centre);
        if (control->ActiveInHierarchy()) {
            RunFrames(10);
            EXPECT_FLOAT_EQ(control->LocalScale().x, 1) << control->Name() << " springs back";
        }
        return clicked;
    }
    bool TapOnPanel(std::string_view panel, std::string_view control) {
        SceneNode* root = Panel(panel);
        return root && Tap(root->Find(control));
    }
    static void SilenceEffects() {
        for (const Handle<AudioChannel>& channel : App::SoundMgr()->sfxSources)
            if (channel) channel->Stop();
    }
    // Whether a press on the play area's button would reach it now.
    static bool PlayButtonFree(std::string_view button) {
        return UIEventSystem::PressableButton("Canvas/Layer_mid/" + std::string(button)) != nullptr;
    }

    // The start button, the fill, and the panel gone; true when play runs.
    bool StartPlay() {
        if (!WaitForPanel(ResPath::Panel_load) || !TapOnPanel(ResPath::Panel_load, "btn_start")) return false;
        RunFramesUntil([] { return !Shown(ResPath::Panel_load); });
        return !game().isGameStopped;
    }
    // Scores until the level is won; the result panel once shown, else nullptr.
    SceneNode* WinTheLevel() {
        for (int hit = 0; hit < 1000 && !game().isWin; ++hit) levels().AddScore(6);
        return WaitForPanel(ResPath::Panel_result) ? Panel(ResPath::Panel_result) : nullptr;
    }
};

TEST_F(UiTemplatesTest, TheLoadingPanelCoversThePlayWaitsForItsStartButtonAndFillsItsBar) {
    ASSERT_TRUE(WaitForPanel(ResPath::Panel_load)) << "the first level's loading panel";
    SceneNode* panel = Panel(ResPath::Panel_load);
    EXPECT_EQ(panel->Parent(), scene.layerTop);
    EXPECT_EQ(panel->Name(), "PanelLoad(Clone)");
    ASSERT_NE(panel->GetComponent<PanelLoad>(), nullptr);
    ImageView* bar = panel->GetComponent<PanelLoad>()->progressbar.get();
    ASSERT_NE(bar, nullptr) << "progress/bar";
    ASSERT_NE(bar->sprite.get(), nullptr);
    SceneNode* progress = bar->Node()->Parent();
    SceneNode* start = panel->Find("btn_start");

    // Waiting: the start button up, the bar's group away, the play's buttons under the dim.
    EXPECT_TRUE(start->ActiveSelf());
    EXPECT_FALSE(progress->ActiveSelf());
    for (const char* button : {"btn_up", "btn_down", "btn_left", "btn_right", "btn_stop", "btn_music", "btn_ads"})
        EXPECT_FALSE(PlayButtonFree(button)) << button;
    // The card and the dim take a press beside the button; nothing is clicked.
    EXPECT_FALSE(UIEventSystem::Current()->Click(CentreOf(*start) + Vec2{0, 260}));
    EXPECT_TRUE(start->ActiveSelf());

    EventProbe* started = testing::ListenTo("StartGame");
    ASSERT_TRUE(Tap(start));
    EXPECT_FALSE(start->ActiveSelf());
    EXPECT_TRUE(progress->ActiveInHierarchy());
    // Half way through the 1.5 s the bar is about half full, and it only grows.
    float last = bar->fillFraction;
    for (int frame = 0; frame < 45; ++frame) {
        RunFrames(1);
        EXPECT_GE(bar->fillFraction, last);
        last = bar->fillFraction;
    }
    EXPECT_NEAR(bar->fillFraction, 0.5f, 0.05f);
    EXPECT_EQ(started->heard, 0);
    ASSERT_TRUE(RunFramesUntil([&] { return started->heard > 0; }));
    EXPECT_FLOAT_EQ(bar->fillFraction, 1);
    ASSERT_TRUE(RunFramesUntil([] { return !Shown(ResPath::Panel_load); }));
    EXPECT_FALSE(game().isGameStopped);
    for (const char* button : {"btn_up", "btn_down", "btn_left", "btn_right", "btn_stop"})
        EXPECT_TRUE(PlayButtonFree(button)) << button << " is the player's again";
}

// A game through the result panel's three choices, each a finger on its button: the score on
// the panel, what the choice starts, and the play's buttons covered while the panel is up.
TEST_F(UiTemplatesTest, TheResultPanelShowsTheScoreAndEachButtonReachesItsChoice) {
    struct Case {
        const char* button;
        bool hidesThePanel;  // at once; the ad's waits for the video's reward
        int levelAfter;      // the level the loading panel then stands before
        bool keepsTheScore;
        int announcements;  // of the level, score and target ("UpdateUI")
    };
    const Case cases[] = {
        {"btn_continue", true, 2, false, 1},
        {"btn_again", true, 3, false, 2},
        {"btn_ad", false, 4, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(StartPlay());
        SceneNode* panel = WinTheLevel();
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->GetComponent<PanelResult>(), nullptr);
        EXPECT_EQ(panel->Parent(), scene.layerTop);
        const float score = levels().currentScore;
        EXPECT_EQ(panel->Find("text_score")->GetComponent<TextLabel>()->text, NumberText::General(score));
        EXPECT_FALSE(PlayButtonFree("btn_up"));
        EXPECT_FALSE(PlayButtonFree("btn_ads"));
        const int videos = ads->Count("ShowRewardVideoAds");
        EventProbe* announced = testing::ListenTo("UpdateUI");

        ASSERT_TRUE(TapOnPanel(ResPath::Panel_result, c.button));
        if (!c.hidesThePanel) {
            EXPECT_TRUE(Shown(ResPath::Panel_result)) << "it waits for the video";
            EXPECT_EQ(ads->Count("ShowRewardVideoAds"), videos + 1);
            QuorinAdManager::Instance()->OnRewardAdsCompleted();
        }
        EXPECT_FALSE(Shown(ResPath::Panel_result));
        EXPECT_TRUE(WaitForPanel(ResPath::Panel_load));
        EXPECT_EQ(levels().currentLevel, c.levelAfter);
        EXPECT_FLOAT_EQ(levels().currentScore, c.keepsTheScore ? score : 0);
        EXPECT_EQ(announced->heard, c.announcements);
        Destroy(announced->Node());
    }
}

TEST_F(UiTemplatesTest, ATipShowsItsTextOverThePlayWithoutTakingItsButtonsAndGoesAway) {
    ASSERT_TRUE(StartPlay());
    levels().ShowPanelTips("tips", std::string("Nice streak!"));
    SceneNode* tip = nullptr;
    ASSERT_TRUE(RunFramesUntil([&] {
        tip = scene.layerTop->Find("PanelTips(Clone)");
        return tip && tip->ActiveInHierarchy();
    }));
    ASSERT_NE(tip->GetComponent<PanelTip>(), nullptr);
    EXPECT_EQ(tip->Find("text_tip")->GetComponent<TextLabel>()->text, "Nice streak!");
    EXPECT_NE(tip->Find("bubble")->GetComponent<ImageView>()->sprite.get(), nullptr);
    // A tip is a word in passing: the keys go on being hit under it.
    for (const char* button : {"btn_up", "btn_down", "btn_left", "btn_right"}) EXPECT_TRUE(PlayButtonFree(button));

    // 1.5 s up, 0.3 s on its way, then pooled.
    RunFrames(88);
    EXPECT_EQ(tip->Parent(), scene.layerTop);
    RunFrames(4);
    EXPECT_NE(tip->Parent(), scene.layerTop);
    EXPECT_TRUE(tip->ActiveSelf());
    RunFrames(20);
    EXPECT_FALSE(tip->ActiveSelf());
}

TEST_F(UiTemplatesTest, TheTutorialCoversThePlayUntilItsCloseButtonEndsIt) {
    ASSERT_TRUE(StartPlay());
    App::PanelMgr()->ShowDicPanel(ResPath::Panel_tutorial, scene.layerTop);
    ASSERT_TRUE(WaitForPanel(ResPath::Panel_tutorial));
    SceneNode* panel = Panel(ResPath::Panel_tutorial);
    ASSERT_NE(panel->GetComponent<PanelTutorial>(), nullptr);
    EXPECT_FALSE(PlayButtonFree("btn_up"));
    for (const char* step : {"text_title", "text_step1", "text_step2", "text_step3"})
        EXPECT_FALSE(panel->Find(step)->GetComponent<TextLabel>()->text.empty()) << step;

    EventProbe* completed = testing::ListenTo("TutorialCompleted");
    SilenceEffects();
    ASSERT_TRUE(TapOnPanel(ResPath::Panel_tutorial, "btn_close"));
    EXPECT_EQ(completed->heard, 1);
    EXPECT_EQ(EffectsSounding(), 1) << "click";
    EXPECT_FALSE(Shown(ResPath::Panel_tutorial)) << "the main scene hides it by name";
    EXPECT_TRUE(PlayButtonFree("btn_up"));
}

// A key from the archive's template falls inside the strip: its anchor is the strip's pivot,
// so it starts centred on the strip's top edge and comes to rest on its bottom edge.
TEST_F(UiTemplatesTest, AKeyFromTheTemplateIsTaggedFacedFadedAndFallsInsideTheStrip) {
    ASSERT_TRUE(StartPlay());
    ASSERT_FALSE(keys().activesKey.empty());
    SceneNode* key = keys().activesKey.front()->Node();
    EXPECT_EQ(key->Parent(), scene.keyParent);
    EXPECT_EQ(key->Tag(), "Key");
    ASSERT_NE(key->GetComponent<FadeGroup>(), nullptr);
    auto* controller = key->GetComponent<KeyController>();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(key->GetComponent<ImageView>(), nullptr);
    EXPECT_EQ(key->GetComponent<ImageView>()->sprite, scene.faces[controller->GetKeyType() - 1]);
    EXPECT_EQ(controller->keySprite.get(), key->GetComponent<ImageView>());

    const Box strip = BoxOf(*scene.keyParent);
    auto inside = [&](const Box& box) { return box.left >= strip.left - 0.01f && box.right <= strip.right + 0.01f; };
    for (int frame = 0; frame < 600 && !controller->IsReadyToHit(); ++frame) {
        ASSERT_TRUE(inside(BoxOf(*key)));
        RunFrames(1);
    }
    ASSERT_TRUE(controller->IsReadyToHit());
    const Box resting = BoxOf(*key);
    EXPECT_TRUE(inside(resting));
    EXPECT_NEAR(resting.bottom, strip.bottom, 0.01f);

    // The pool made 10 of them, ready, beside the one out.
    EXPECT_TRUE(App::objectPool()->IsInitialized(keys().keyPrefab));
}

TEST_F(UiTemplatesTest, TheNumberTemplateClonesIntoADigitOfEachSprite) {
    Handle<ResManager> res = ResManager::Instance();
    ASSERT_TRUE(res->numberPrefab) << "loaded by the main scene from \"Numbers\"";
    ASSERT_TRUE(res->numberSprites.has_value());
    ASSERT_EQ(res->numberSprites->size(), 10u);
    EXPECT_TRUE(App::objectPool()->IsInitialized(res->numberPrefab));
    SceneNode* row = SceneNode::Create("digits", scene.layerMid);
    row->AddComponent<RectLayout>()->SetSizeDelta({600, 200});
    for (int digit : {0, 3, 9}) {
        SCOPED_TRACE(digit);
        SceneNode* clone = ResManager::InstantiateNumberPre(res->numberPrefab, row, *res->numberSprites, digit);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->Parent(), row);
        auto* image = clone->GetComponent<ImageView>();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->sprite->Name(), "game" + std::to_string(digit));
        EXPECT_EQ(clone->GetComponent<RectLayout>()->SizeDelta(), image->NativeSize());
    }
    SceneNode* pooled = ResManager::InstantiateNumberPre2(res->numberPrefab, row);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->GetComponent<ImageView>()->sprite->Name(), "game0") << "the template's own face";
}

}  // namespace
}  // namespace quorin
