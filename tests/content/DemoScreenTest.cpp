#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "desktop/DesktopAdProvider.h"
#include "desktop/DesktopAdScreen.h"
#include "desktop/StatsOverlay.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/AssetSource.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SceneNode.h"
#include "platform/sdl/SdlOffscreen.h"
#include "platform/sdl/SdlSceneRenderer.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "support/TestCanvas.h"

namespace quorin {
namespace {

// The generated artwork put together as the game's screens will be, drawn by the software
// renderer at the window's default size and written beside the build for a person to look at
// (play.png and loading.png in the test's folder). The checks make sure the sprites reached
// the picture: the key faces' colours where the keys are, the score's digits, the fill.
class DemoScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        std::string error;
        archive = AssetArchive::Open(QUORIN_DATA_DIR "/AssetBundles/ui_assets", error);
        ASSERT_NE(archive, nullptr) << error;
        offscreen = SdlOffscreen::Create(540, 960, error);
        ASSERT_NE(offscreen, nullptr) << error;
        renderer =
            std::make_unique<SdlSceneRenderer>(offscreen->Renderer(), QUORIN_DATA_DIR "/fonts/Comfortaa-Bold.ttf");
        canvas = testing::CreateStretchedCanvas();
    }
    void TearDown() override {
        renderer.reset();
        offscreen.reset();
        Runtime::Reset();
    }

    // A sprite at its native size, centred at a canvas point (the canvas's middle is 540, 960).
    ImageView* Sprite(const std::string& name, Vec2 centre, SceneNode* parent = nullptr) {
        SceneNode* node = SceneNode::Create(name, parent ? parent : canvas);
        auto* image = node->AddComponent<ImageView>();
        image->sprite = archive->Load<SpriteAsset>(name);
        EXPECT_NE(image->sprite.get(), nullptr) << name;
        image->SetNativeSize();
        node->GetComponent<RectLayout>()->SetAnchoredPosition(parent ? centre : Vec2{centre.x - 540, centre.y - 960});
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

    void BuildPlay() {
        Sprite("bg_back", {540, 960});
        Sprite("bg", {540, 960})->colour.a = 0.6f;
        Sprite("bg2", {540, 960})->colour.a = 0.4f;
        SceneNode* strip = Sprite("key_strip", {540, 1000})->Node();
        const char* keys[] = {"key_left", "key_up", "key_down", "key_right", "key_up"};
        for (int i = 0; i < 5; ++i) Sprite(keys[i], {-240.0f + 120 * i, -560.0f + 260 * i}, strip);
        Sprite("dance_right", {540, 1500})->Node()->SetLocalScale({-1, 1, 1});  // the mirrored move icon
        SceneNode* bar = Sprite("top_bar", {540, 1820})->Node();
        Sprite("btn_stop", {-440, 0}, bar);
        Sprite("btn_music", {-280, 0}, bar);
        Sprite("btn_ads", {-120, 0}, bar);
        SceneNode* score = Sprite("panel_score", {300, 0}, bar)->Node();
        Text("36", {40, 0}, {300, 140}, 80, score)->colour = {0.32f, 0.2f, 0.55f, 1};
        const char* buttons[] = {"btn_left", "btn_up", "btn_down", "btn_right"};
        for (int i = 0; i < 4; ++i) Sprite(buttons[i], {135.0f + 270 * i, 170});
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

    AssetArchive* archive = nullptr;
    std::unique_ptr<SdlOffscreen> offscreen;
    std::unique_ptr<SdlSceneRenderer> renderer;
    SceneNode* canvas = nullptr;
};

TEST_F(DemoScreenTest, MidPlayShowsTheStripKeysTopBarScoreAndButtons) {
    BuildPlay();
    Image frame = Draw("play.png");
    // The strip's pivot is its centre (540, 1000); the third key sits 0 across, -40 up.
    ExpectNear(frame, {540, 960}, *archive->Load<SpriteAsset>("key_down"), "the down key");
    ExpectNear(frame, {405, 170}, *archive->Load<SpriteAsset>("btn_up"), "the up button");
    EXPECT_EQ(renderer->Texts().RenderedCount(), 1u) << "the score";
    EXPECT_EQ(renderer->Textures().Size(), 18u) << "one texture per image drawn";
}

TEST_F(DemoScreenTest, TheLoadingPanelDimsThePlayAndFillsItsBar) {
    BuildPlay();
    SceneNode* dim = SceneNode::Create("dim", canvas);
    dim->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
    auto* shade = dim->AddComponent<ImageView>();
    shade->colour = {0, 0, 0, 0.55f};
    SceneNode* panel = Sprite("panel_load", {540, 960})->Node();
    panel->AddComponent<FadeGroup>()->alpha = 0.95f;
    Sprite("logo", {0, 300}, panel);
    Sprite("btn_start", {0, -300}, panel);
    SceneNode* frameNode = Sprite("progress_frame", {0, -100}, panel)->Node();
    ImageView* bar = Sprite("progress_bar", {0, 0}, frameNode);
    bar->fillFraction = 0.6f;
    Text("Level 3", {0, -185}, {700, 100}, 60, panel)->colour = {0.32f, 0.2f, 0.55f, 1};
    Image frame = Draw("loading.png");
    // The bar spans canvas x 190..890 at y 860: filled to 610, empty after it.
    ExpectNear(frame, {300, 860}, *bar->sprite, "the filled part of the bar", {110.0f / 700, 0.5f});
    const uint8_t* empty = &frame.rgba[(static_cast<size_t>((1920 - 860) / 2) * frame.width + 800 / 2) * 4];
    const uint8_t* filled = &frame.rgba[(static_cast<size_t>((1920 - 860) / 2) * frame.width + 300 / 2) * 4];
    EXPECT_NE(std::vector<uint8_t>(empty, empty + 3), std::vector<uint8_t>(filled, filled + 3));
}

// The desktop ad screens over mid-play, with the archive's sprites, as the window shows them
// (ad_interstitial.png, ad_video.png), and the F3 stats in their corner (stats.png).
class AdScreenPictureTest : public DemoScreenTest {
protected:
    void SetUp() override {
        DemoScreenTest::SetUp();
        AssetSource::UseForScenes(archive);
        BuildPlay();
        provider = DesktopAdProvider::Install("com.quorin.dance.QuorinAdManager");
        screen = DesktopAdScreen::Create(provider);
    }
    void TearDown() override {
        AssetSource::UseForScenes(nullptr);
        DemoScreenTest::TearDown();
    }
    static const uint8_t* Pixel(const Image& frame, Vec2 canvasPoint) {
        const int x = static_cast<int>(canvasPoint.x / 2);
        const int y = static_cast<int>((1920 - canvasPoint.y) / 2);
        return &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
    }
    static int Brightness(const uint8_t* pixel) { return pixel[0] + pixel[1] + pixel[2]; }

    HeadlessRunner runner{1.0 / 60};
    std::shared_ptr<DesktopAdProvider> provider;
    Handle<DesktopAdScreen> screen;
};

TEST_F(AdScreenPictureTest, AnInterstitialDimsThePlayUnderItsCardAndOffersItsCloseButton) {
    const Image play = Draw("play-before-ad.png");
    provider->CallStatic("ShowInterstitialAds", {});
    runner.RunFrames(150);  // two and a half seconds: the close button is up
    const Image frame = Draw("ad_interstitial.png");
    // The down button of the play area, left of the card, shows through dimmed.
    EXPECT_LT(Brightness(Pixel(frame, {675, 170})), Brightness(Pixel(play, {675, 170})) / 2);
    // The card's own sprite where the card is, the close button's on its header's right.
    ExpectNear(frame, {270, 520}, *archive->Load<SpriteAsset>("ad_panel"), "the card", {0.2f, 0.9f});
    ExpectNear(frame, {890, 1399}, *archive->Load<SpriteAsset>("btn_close"), "the close button");
    EXPECT_GE(renderer->Texts().RenderedCount(), 3u) << "the score, the title and the countdown";
}

TEST_F(AdScreenPictureTest, ARewardedVideoCountsDownOverThePlayWithItsSkipButton) {
    provider->CallStatic("ShowRewardVideoAds", {});
    runner.RunFrames(120);
    const Image frame = Draw("ad_video.png");
    // The button's sprite px (114, 112), below its word, is canvas (464, 508).
    ExpectNear(frame, {464, 508}, *archive->Load<SpriteAsset>("btn_skip"), "the skip button", {0.3f, 0.75f});
    // Two seconds of five: the bar is filled to 40 %, from canvas x 190 to 470.
    ExpectNear(frame, {300, 755}, *archive->Load<SpriteAsset>("progress_bar"), "the filled bar", {110.0f / 700, 0.5f});
    EXPECT_EQ(screen->CountdownText(), "Reward in 3");
}

TEST_F(AdScreenPictureTest, TheStatsSitInTheTopLeftCorner) {
    Handle<StatsOverlay> stats = StatsOverlay::Create();
    stats->SetShown(true);
    runner.RunFrames(20);
    const Image play = Draw("stats.png");
    EXPECT_EQ(stats->Text(), "60 fps\n16.7 ms, worst 16.7\n0 keys alive");
    EXPECT_LT(Brightness(Pixel(play, {60, 1700})), 3 * 90) << "the dark plate behind the words";
}

}  // namespace
}  // namespace quorin
