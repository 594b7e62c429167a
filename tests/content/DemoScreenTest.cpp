#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/App.h"
#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "desktop/StatsOverlay.h"
#include "desktop/WindowNotice.h"
#include "gameplay/LevelManager.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/SceneNode.h"
#include "platform/sdl/SdlOffscreen.h"
#include "platform/sdl/SdlSceneRenderer.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "tests/content/RealGameWorld.h"

namespace quorin {
namespace {

// The real main scene, booted as the launcher boots it, mid-play: keys on its strip, a move
// shown, a score; drawn by the software renderer at the window's default size and written
// beside the build for a person to look at (play.png and loading.png in the test's folder). The
// data folder has no UI archive, so no level loads and no panel covers the play; the keys are
// the scene's faces put on the strip by hand. The checks make sure the sprites reached the
// picture: the key faces' colours where the keys are, the buttons, the score's digits, the fill.
class DemoScreenTest : public testing::RealGameWorld {
protected:
    std::vector<std::string> DataParts() const override { return {"Scenes", "Resources", "fonts"}; }

    void SetUp() override {
        testing::RealGameWorld::SetUp();
        std::string error;
        offscreen = SdlOffscreen::Create(540, 960, error);
        ASSERT_NE(offscreen, nullptr) << error;
        renderer =
            std::make_unique<SdlSceneRenderer>(offscreen->Renderer(), QUORIN_DATA_DIR "/fonts/Comfortaa-Bold.ttf");
        RunFrames(1);
        ASSERT_NE(At("Canvas/Layer_bottom/PlayArea/KeyParent"), nullptr) << "the scene stands";
    }
    void TearDown() override {
        renderer.reset();
        offscreen.reset();
        testing::RealGameWorld::TearDown();
    }

    SpriteAsset* Art(const std::string& name) const {
        SpriteAsset* sprite = boot->Resources().Load<SpriteAsset>("Sprites/" + name);
        EXPECT_NE(sprite, nullptr) << name;
        return sprite;
    }
    // A sprite at its native size, centred at a point relative to its parent's centre.
    ImageView* Sprite(SpriteAsset* sprite, Vec2 centre, SceneNode* parent) {
        SceneNode* node = SceneNode::Create(sprite ? sprite->Name() : "none", parent);
        auto* image = node->AddComponent<ImageView>();
        image->sprite = sprite;
        image->SetNativeSize();
        node->GetComponent<RectLayout>()->SetAnchoredPosition(centre);
        return image;
    }
    TextLabel* Text(const std::string& words, Vec2 centre, Vec2 size, float fontSize, SceneNode* parent) {
        SceneNode* node = SceneNode::Create("text", parent);
        node->AddComponent<RectLayout>()->SetSizeDelta(size);
        node->GetComponent<RectLayout>()->SetAnchoredPosition(centre);
        auto* label = node->AddComponent<TextLabel>();
        label->text = words;
        label->fontSize = fontSize;
        return label;
    }

    // Five keys on the strip, the mirrored down move (a press of right, then of down) and a
    // score of 36, through the scene's own nodes and controllers.
    void BuildPlay() {
        SceneNode* strip = At("Canvas/Layer_bottom/PlayArea/KeyParent");
        const char* keys[] = {"key_left", "key_up", "key_down", "key_right", "key_up"};
        for (int i = 0; i < 5; ++i) Sprite(Art(keys[i]), {-240.0f + 120 * i, -560.0f + 260 * i}, strip);
        ASSERT_TRUE(Press("btn_right"));
        ASSERT_TRUE(Press("btn_down"));
        App::levelMgr()->AddScore(36);
        RunFrames(20);  // the icon's fade and the buttons' bounce are over
    }

    Image Draw(const char* file) {
        renderer->Draw();
        Image frame = offscreen->ReadPixels();
        std::string error;
        EXPECT_TRUE(frame.WritePng(file, error)) << error;
        return frame;
    }
    // The sprite's pixel at a share of its width and height (its centre by default) against the
    // frame's at a canvas point.
    static void ExpectNear(const Image& frame, Vec2 canvasPoint, const SpriteAsset& sprite, const char* what,
                           Vec2 share = {0.5f, 0.5f}) {
        const Image& image = *sprite.texture;
        const int sx = static_cast<int>(share.x * image.width);
        const int sy = static_cast<int>(share.y * image.height);
        const uint8_t* want = &image.rgba[(static_cast<size_t>(sy) * image.width + sx) * 4];
        const int x = static_cast<int>(canvasPoint.x / 2);
        const int y = static_cast<int>((1920 - canvasPoint.y) / 2);
        const uint8_t* got = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 24) << what << " channel " << i;
    }

    std::unique_ptr<SdlOffscreen> offscreen;
    std::unique_ptr<SdlSceneRenderer> renderer;
};

TEST_F(DemoScreenTest, MidPlayShowsTheStripKeysTopBarScoreAndButtons) {
    BuildPlay();
    Image frame = Draw("play.png");
    // The strip's pivot is its centre (540, 1000); the third key sits 0 across, -40 up.
    ExpectNear(frame, {540, 960}, *Art("key_down"), "the down key");
    ExpectNear(frame, {405, 170}, *Art("btn_up"), "the up button");
    // The move icon over the strip, mirrored: the sprite's left quarter is drawn on the right.
    ExpectNear(frame, {540 + 75, 1500}, *Art("dance_down"), "the mirrored move icon", {0.25f, 0.5f});
    EXPECT_EQ(At("Canvas/Layer_mid/panel_score/text")->GetComponent<TextLabel>()->text, "36");
    EXPECT_EQ(renderer->Texts().RenderedCount(), 1u) << "the score";
    // No level was loaded, so the progress bar under the score shows its empty frame only.
    EXPECT_EQ(renderer->Textures().Size(), 19u)
        << "one texture per image drawn; the music plays, so no off icon; no level, so no bar";
}

TEST_F(DemoScreenTest, TheLoadingPanelDimsThePlayAndFillsItsBar) {
    BuildPlay();
    // The panel's sprites are the archive's; the panel is put together here as its template
    // lays it out, on the layer the game shows panels on.
    std::string error;
    AssetArchive* archive = AssetArchive::Open(QUORIN_DATA_DIR "/AssetBundles/ui_assets", error);
    ASSERT_NE(archive, nullptr) << error;
    auto fromArchive = [archive](const char* name) { return archive->Load<SpriteAsset>(name); };
    SceneNode* layer = At("Canvas/Layer_top");
    SceneNode* dim = SceneNode::Create("dim", layer);
    dim->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
    auto* shade = dim->AddComponent<ImageView>();
    shade->colour = {0, 0, 0, 0.55f};
    SceneNode* panel = Sprite(fromArchive("panel_load"), {0, 0}, layer)->Node();
    panel->AddComponent<FadeGroup>()->alpha = 0.95f;
    Sprite(fromArchive("logo"), {0, 300}, panel);
    Sprite(fromArchive("btn_start"), {0, -300}, panel);
    SceneNode* frameNode = Sprite(fromArchive("progress_frame"), {0, -100}, panel)->Node();
    ImageView* bar = Sprite(fromArchive("progress_bar"), {0, 0}, frameNode);
    bar->fillFraction = 0.6f;
    Text("Level 3", {0, -185}, {700, 100}, 60, panel)->colour = {0.32f, 0.2f, 0.55f, 1};
    Image frame = Draw("loading.png");
    // The bar spans canvas x 190..890 at y 860: filled to 610, empty after it.
    ExpectNear(frame, {300, 860}, *bar->sprite, "the filled part of the bar", {110.0f / 700, 0.5f});
    const uint8_t* empty = &frame.rgba[(static_cast<size_t>((1920 - 860) / 2) * frame.width + 800 / 2) * 4];
    const uint8_t* filled = &frame.rgba[(static_cast<size_t>((1920 - 860) / 2) * frame.width + 300 / 2) * 4];
    EXPECT_NE(std::vector<uint8_t>(empty, empty + 3), std::vector<uint8_t>(filled, filled + 3));
}

// The desktop ad screens over mid-play, with the resource folder's sprites, as the window shows
// them (ad_interstitial.png, ad_video.png), and the F3 stats in their corner (stats.png).
class AdScreenPictureTest : public DemoScreenTest {
protected:
    void SetUp() override {
        DemoScreenTest::SetUp();
        BuildPlay();
        provider = DesktopAdProvider::Install("com.quorin.dance.QuorinAdManager");
        screen = DesktopAdScreen::Create(provider);
    }
    static const uint8_t* Pixel(const Image& frame, Vec2 canvasPoint) {
        const int x = static_cast<int>(canvasPoint.x / 2);
        const int y = static_cast<int>((1920 - canvasPoint.y) / 2);
        return &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
    }
    static int Brightness(const uint8_t* pixel) { return pixel[0] + pixel[1] + pixel[2]; }

    std::shared_ptr<DesktopAdProvider> provider;
    Handle<DesktopAdScreen> screen;
};

TEST_F(AdScreenPictureTest, AnInterstitialDimsThePlayUnderItsCardAndOffersItsCloseButton) {
    const Image play = Draw("play-before-ad.png");
    provider->CallStatic("ShowInterstitialAds", {});
    RunFrames(150);  // two and a half seconds: the close button is up
    const Image frame = Draw("ad_interstitial.png");
    // The down button of the play area, left of the card, shows through dimmed.
    EXPECT_LT(Brightness(Pixel(frame, {675, 170})), Brightness(Pixel(play, {675, 170})) / 2);
    // The card's own sprite where the card is, the close button's on its header's right.
    ExpectNear(frame, {270, 520}, *Art("ad_panel"), "the card", {0.2f, 0.9f});
    ExpectNear(frame, {890, 1399}, *Art("btn_close"), "the close button");
    EXPECT_GE(renderer->Texts().RenderedCount(), 3u) << "the score, the title and the countdown";
}

TEST_F(AdScreenPictureTest, ARewardedVideoCountsDownOverThePlayWithItsSkipButton) {
    provider->CallStatic("ShowRewardVideoAds", {});
    RunFrames(120);
    const Image frame = Draw("ad_video.png");
    // The button's sprite px (114, 112), below its word, is canvas (464, 508).
    ExpectNear(frame, {464, 508}, *Art("btn_skip"), "the skip button", {0.3f, 0.75f});
    // Two seconds of five: the bar is filled to 40 %, from canvas x 190 to 470.
    ExpectNear(frame, {300, 755}, *Art("progress_bar"), "the filled bar", {110.0f / 700, 0.5f});
    EXPECT_EQ(screen->CountdownText(), "Reward in 3");
}

// Every image of the screen shows its sprite: the card, the logo, the four dancers in turn, the
// progress bar and its frame, the close and the skip buttons, whose words show only without.
TEST_F(AdScreenPictureTest, EveryImageOfTheScreenHasItsSprite) {
    auto imageOf = [](const std::string& path) {
        return testing::RealGameWorld::At("DesktopAdScreen/" + path)->GetComponent<ImageView>();
    };
    const char* images[] = {"Panel", "Panel/Stage/Logo", "Panel/Progress", "Panel/Progress/Bar"};
    for (const char* method : {"ShowInterstitialAds", "ShowRewardVideoAds"}) {
        SCOPED_TRACE(method);
        provider->CallStatic(method, {});
        std::set<std::string> dancers;
        for (int frame = 0; frame < 150; ++frame) {
            RunFrames(1);
            if (SpriteAsset* dancer = imageOf("Panel/Stage/Dancer")->sprite.get()) dancers.insert(dancer->Name());
        }
        EXPECT_EQ(dancers, (std::set<std::string>{"dance_up", "dance_right", "dance_down", "dance_left"}));
        for (const char* image : images) EXPECT_NE(imageOf(image)->sprite, nullptr) << image;
        const char* button = std::string_view(method) == "ShowInterstitialAds" ? "Panel/btn_close" : "Panel/btn_skip";
        EXPECT_NE(imageOf(button)->sprite, nullptr) << button;
        EXPECT_EQ(At("DesktopAdScreen/" + std::string(button) + "/Word")->GetComponent<TextLabel>()->text, "");
        provider->Close();
        RunFrames(1);
    }
}

TEST_F(AdScreenPictureTest, TheStatsSitInTheTopLeftCorner) {
    Handle<StatsOverlay> stats = StatsOverlay::Create();
    stats->SetShown(true);
    RunFrames(20);
    const Image play = Draw("stats.png");
    EXPECT_EQ(stats->Text(), "60 fps\n16.7 ms, worst 16.7 ms\n0 keys alive");
    EXPECT_LT(Brightness(Pixel(play, {60, 1700})), 3 * 90) << "the dark plate behind the words";
}

// The window's one line over the game: the quit question after one Escape, "Paused" as the
// window comes back; a plate across the top of the strip, its words within it.
TEST_F(AdScreenPictureTest, TheWindowsNoticeSitsOverTheTopOfTheStrip) {
    Handle<WindowNotice> notice = WindowNotice::Create();
    EXPECT_FALSE(notice->ConfirmQuit());
    RunFrames(1);
    const Image asking = Draw("notice_quit.png");
    EXPECT_LT(Brightness(Pixel(asking, {540, 1590})), 3 * 90) << "the dark plate under the top bar";
    int brightest = 0;  // along the plate's middle, where the words are
    for (float x = 300; x < 780; x += 2) brightest = std::max(brightest, Brightness(Pixel(asking, {x, 1590})));
    EXPECT_GT(brightest, 450) << "gold words on the dark plate";
    notice->SetAway(true);
    notice->SetAway(false);
    RunFrames(1);
    Draw("notice_paused.png");
    EXPECT_EQ(notice->Line(), "Paused");
}

}  // namespace
}  // namespace quorin
