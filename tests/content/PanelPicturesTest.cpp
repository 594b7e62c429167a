// The panels of the UI archive drawn by the software renderer over the play screen at the
// window's default size, and written beside the build for a person to look at
// (panel_load.png, panel_load_filling.png, panel_result.png, panel_tips.png,
// panel_tutorial.png in the test's folder). The checks are what a look would catch: every
// word fits its box and every box its card, the dim darkens the play around the card, the
// card's art is where the card is.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetBundleManager.h"
#include "core/App.h"
#include "core/ResPath.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelManager.h"
#include "gameplay/QuorinManager.h"
#include "panels/PanelManager.h"
#include "panels/TipsManager.h"
#include "platform/assets/AssetArchive.h"
#include "platform/assets/ResourceFolder.h"
#include "platform/assets/SpriteAsset.h"
#include "platform/runtime/SceneNode.h"
#include "platform/sdl/SdlOffscreen.h"
#include "platform/sdl/SdlSceneRenderer.h"
#include "platform/sdl/SdlTextCache.h"
#include "platform/storage/DataFolders.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "platform/ui/UIEventSystem.h"
#include "screens/PanelLoad.h"
#include "support/TemporaryFolder.h"
#include "support/TestCanvas.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

// Each test draws a hand-built play screen bare, has the game's own managers show a panel over it,
// draws again and holds the second picture against the first and against the boxes of the panel's
// nodes. SetUp waits for the archive, builds the play and puts the panels' layer above it. Boxes
// are in canvas units, 1080 x 1920 with y growing upwards, while pictures are 540 x 960 pixels
// with rows counted from the top. Pixel and the scale of the renderer's last fit convert between
// the two, so a Draw has to come before words are measured.
constexpr int kWidth = 540;
constexpr int kHeight = 960;
constexpr const char* kFont = QUORIN_DATA_DIR "/fonts/Comfortaa-Bold.ttf";

// A rectangle in canvas units. Holds counts touching edges as inside and forgives half a unit on
// each side, so rounding in the layout does not fail a box that is flush with its card.
struct Box {
    float left, bottom, right, top;
    bool Holds(const Box& inner, float slack = 0.5f) const {
        return inner.left >= left - slack && inner.right <= right + slack && inner.bottom >= bottom - slack &&
               inner.top <= top + slack;
    }
};
// Corner 0 is taken as the lower left and corner 2 as the upper right, which describes the node
// fully as long as it is not rotated. The node must have a RectLayout.
Box BoxOf(const SceneNode& node) {
    const WorldQuad quad = node.GetComponent<RectLayout>()->WorldCorners();
    return {quad.corners[0].x, quad.corners[0].y, quad.corners[2].x, quad.corners[2].y};
}

class PanelPicturesTest : public testing::WorldTest {
protected:
    // Takes whatever the game writes during a test, so the data folder is left as it was built.
    testing::TemporaryFolder saves;

    void Boot() override {
        DataFolders::SetReadOnly(QUORIN_DATA_DIR);
        DataFolders::SetWritable(saves.Path());
    }
    void SetUp() override {
        WorldTest::SetUp();
        std::string error;
        // The renderer and the text cache below both draw through this offscreen's SDL renderer,
        // so it has to exist first. A failed ASSERT here ends SetUp, and googletest then skips the
        // test body but still runs TearDown.
        offscreen = SdlOffscreen::Create(kWidth, kHeight, error);
        ASSERT_NE(offscreen, nullptr) << error;
        renderer = std::make_unique<SdlSceneRenderer>(offscreen->Renderer(), kFont);
        measure = std::make_unique<SdlTextCache>(offscreen->Renderer(), kFont);
        ASSERT_TRUE(measure->HasFont());

        // Kept apart from the archive pointer so that a load which ends with null also ends the
        // wait, and is then reported by the ASSERT on the archive instead of as a timeout.
        bool arrived = false;
        App::ABMgr()->LoadAssetBundle(ResPath::BundleURL, [&](AssetArchive* got) {
            archive = got;
            arrived = true;
        });
        ASSERT_TRUE(RunFramesUntil([&] { return arrived; }));
        ASSERT_TRUE(archive) << "the UI archive in " QUORIN_DATA_DIR;

        SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
        canvas = testing::CreateStretchedCanvas("Canvas");
        BuildPlay();
        // Created after BuildPlay, which makes it the canvas's last child, and later siblings are
        // drawn on top. Built earlier, the panels would lie under the play screen.
        layerTop = SceneNode::Create("Layer_top", canvas);
        auto* layout = layerTop->AddComponent<RectLayout>();
        layout->FillParent();
        App::levelMgr()->LayerTop = layerTop;
    }
    void TearDown() override {
        // The reverse of the order in SetUp: the two users of the SDL renderer go before the
        // offscreen that owns it, and all three before the world is taken down. After a SetUp that
        // stopped early some of them are null, and resetting those does nothing.
        measure.reset();
        renderer.reset();
        offscreen.reset();
        WorldTest::TearDown();
    }

    // A sprite of the play screen: the archive's, else the one packed with the app.
    SpriteAsset* Art(const std::string& name) {
        if (SpriteAsset* sprite = archive->Load<SpriteAsset>(name)) return sprite;
        return resources.Load<SpriteAsset>("Sprites/" + name);
    }
    // A sprite at its native size, centred at a point of its parent (the canvas's middle is
    // 540, 960).
    ImageView* Sprite(const std::string& name, Vec2 centre, SceneNode* parent = nullptr) {
        SceneNode* node = SceneNode::Create(name, parent ? parent : canvas);
        auto* image = node->AddComponent<ImageView>();
        image->sprite = Art(name);
        EXPECT_NE(image->sprite.get(), nullptr) << name;
        image->SetNativeSize();
        // Without a parent the centre is a canvas point measured from the lower left corner, and
        // taking off 540 and 960 turns it into an offset from the middle: {540, 1000} becomes {0,
        // 40}. With a parent the centre is already such an offset and is used as it is.
        node->GetComponent<RectLayout>()->SetAnchoredPosition(parent ? centre : Vec2{centre.x - 540, centre.y - 960});
        return image;
    }
    // The play screen in the middle of a level, as the panels find it.
    void BuildPlay() {
        // The order of these calls is the drawing order: the three backgrounds, then the strip,
        // the bar and the direction buttons. The two later backgrounds are translucent, so the
        // first one shows through them.
        Sprite("bg_back", {540, 960});
        Sprite("bg", {540, 960})->colour.a = 0.6f;
        Sprite("bg2", {540, 960})->colour.a = 0.4f;
        SceneNode* strip = Sprite("key_strip", {540, 1000})->Node();
        const char* keys[] = {"key_left", "key_up", "key_down", "key_right"};
        // Steps diagonally up the strip, from {-200, -500} for the first key to {220, 400} for the
        // fourth, so no two keys overlap.
        for (int i = 0; i < 4; ++i) Sprite(keys[i], {-200.0f + 140 * i, -500.0f + 300 * i}, strip);
        SceneNode* bar = Sprite("top_bar", {540, 1820})->Node();
        Sprite("btn_stop", {-440, 0}, bar);
        Sprite("btn_music", {-280, 0}, bar);
        Sprite("btn_ads", {-120, 0}, bar);
        SceneNode* score = Sprite("panel_score", {300, 0}, bar)->Node();
        SceneNode* text = SceneNode::Create("text", score);
        text->AddComponent<RectLayout>()->SetSizeDelta({300, 140});
        text->GetComponent<RectLayout>()->SetAnchoredPosition({40, 0});
        auto* label = text->AddComponent<TextLabel>();
        label->text = "36";
        label->fontSize = 80;
        label->colour = {0.32f, 0.2f, 0.55f, 1};
        const char* buttons[] = {"btn_left", "btn_up", "btn_down", "btn_right"};
        // The canvas width of 1080 split into four columns of 270, with a button in the middle of
        // each: x is 135, 405, 675 and 945.
        for (int i = 0; i < 4; ++i) Sprite(buttons[i], {135.0f + 270 * i, 170});
    }

    // Null until the manager has an entry under this name, which lets ShowNamed poll it while the
    // panel is still on its way.
    static SceneNode* Panel(std::string_view name) {
        auto found = App::PanelMgr()->panelDictionary.find(name);
        return found == App::PanelMgr()->panelDictionary.end() ? nullptr : found->second.get();
    }
    // Asks for the panel and runs frames until it is active along with all its parents. When that
    // does not happen the EXPECT records it and the result may be null, so callers assert on it
    // before use.
    SceneNode* ShowNamed(std::string_view name) {
        App::PanelMgr()->ShowDicPanel(std::string(name), layerTop);
        EXPECT_TRUE(RunFramesUntil([&] { return Panel(name) && Panel(name)->ActiveInHierarchy(); })) << name;
        return Panel(name);
    }

    // Renders the scene as it stands without running a frame, so values a test has just set are
    // what the picture shows. The file name is relative, so it lands in the working directory.
    Image Draw(const std::string& file) {
        renderer->Draw();
        Image frame = offscreen->ReadPixels();
        std::string error;
        EXPECT_TRUE(frame.WritePng(file, error)) << error;
        return frame;
    }
    // Scales a canvas point to the picture and flips y: {1020, 176} is column 510 of row (1920 -
    // 176) / 2 = 872. The point must have x from 0 to below 1080 and y above 0 up to 1920, as y =
    // 0 would already be row 960, one past the last. The result points into the frame, which must
    // outlive it.
    static const uint8_t* Pixel(const Image& frame, Vec2 canvasPoint) {
        const int x = static_cast<int>(canvasPoint.x * kWidth / 1080);
        const int y = static_cast<int>((1920 - canvasPoint.y) * kHeight / 1920);
        return &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
    }
    // The sum of red, green and blue, from 0 to 765; alpha is left out.
    static int Brightness(const uint8_t* pixel) { return pixel[0] + pixel[1] + pixel[2]; }

    // Every shown word of the panel as the renderer sets it fits inside its label's box, and
    // every box inside the card; the count of labels shown.
    int ExpectWordsFit(const SceneNode& panel, const Box& card) {
        int shown = 0;
        // Pixels per canvas unit in the last drawn picture. At a scale of 0.5 a font size of 80 is
        // measured with a line height of 40 pixels, and a width of 100 pixels stands for 200 units
        // of the box.
        const float scale = renderer->LastFit().scale;
        // A std::function because the lambda calls itself for the children, which a plain auto
        // lambda cannot do by its own name.
        std::function<void(const SceneNode&)> visit = [&](const SceneNode& node) {
            // Leaves out the whole subtree, so the labels of a state the panel is not in are
            // neither measured nor counted.
            if (!node.ActiveSelf()) return;
            if (const auto* label = node.GetComponent<TextLabel>()) {
                // Counted before the checks, so a label that does not fit still counts and the
                // caller's total tells a missing label from an overflowing one.
                ++shown;
                const Box box = BoxOf(node);
                EXPECT_TRUE(card.Holds(box)) << node.Name() << " lies inside the card";
                const int lineHeight = static_cast<int>(std::lround(label->fontSize * scale));
                const SdlTextCache::Text* text = measure->Find(label->text, lineHeight, label->alignment);
                EXPECT_NE(text, nullptr) << node.Name() << " is drawn";
                if (text) {
                    EXPECT_LE(text->width / scale, box.right - box.left) << node.Name() << ": \"" << label->text << "\"";
                    EXPECT_LE(text->height / scale, box.top - box.bottom) << node.Name() << ": \"" << label->text << "\"";
                }
            }
            for (size_t i = 0; i < node.ChildCount(); ++i) visit(*node.Child(i));
        };
        visit(panel);
        return shown;
    }
    // The card's own art where the card is: its sprite's pixel at a share of its size.
    static void ExpectCardArt(const Image& frame, const SceneNode& card, Vec2 share) {
        const SpriteAsset& sprite = *card.GetComponent<ImageView>()->sprite;
        const Image& image = *sprite.texture;
        // The share runs from the card's lower left corner, while image rows start at the top,
        // hence 1 - share.y: a share of {0.5, 0.1} reads the middle column nine tenths of the way
        // down. Shares must stay inside the card, as x = 1 or y = 0 would index past the image.
        // The caller also has to pick a spot that no word or child covers.
        const int sx = static_cast<int>(share.x * image.width);
        const int sy = static_cast<int>((1 - share.y) * image.height);
        const uint8_t* want = &image.rgba[(static_cast<size_t>(sy) * image.width + sx) * 4];
        const Box box = BoxOf(card);
        const uint8_t* got =
            Pixel(frame, {box.left + share.x * (box.right - box.left), box.bottom + share.y * (box.top - box.bottom)});
        // The card is scaled on its way to the picture, so a channel may differ by up to 24 of
        // 255.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 24) << card.Name() << " channel " << i;
    }
    // The play shows through the dim beside the card, darker than without it.
    void ExpectDimmed(const Image& frame, const Image& play, Vec2 point) {
        // Integer arithmetic: where the play alone sums to 400, the dimmed pixel must stay below
        // 300. Both pictures have to show the same play screen, so the bare one is drawn before
        // the panel is shown.
        EXPECT_LT(Brightness(Pixel(frame, point)), Brightness(Pixel(play, point)) * 3 / 4);
        EXPECT_GT(Brightness(Pixel(frame, point)), 0) << "but still shows";
    }

    // Set by the load callback in SetUp; null until the archive has arrived.
    AssetArchive* archive = nullptr;
    ResourceFolder resources{std::filesystem::path(QUORIN_DATA_DIR) / "Resources"};
    std::unique_ptr<SdlOffscreen> offscreen;
    std::unique_ptr<SdlSceneRenderer> renderer;
    // A text cache of the test's own, with the same font file and SDL renderer as the scene
    // renderer, so it measures words at the size they are drawn.
    std::unique_ptr<SdlTextCache> measure;
    SceneNode* canvas = nullptr;
    SceneNode* layerTop = nullptr;
};

TEST_F(PanelPicturesTest, TheLoadingPanelWaitsOnItsStartButtonAndThenFillsItsBar) {
    const Image play = Draw("play-under-panels.png");
    // Set before the panel is shown, as the label is read right after it appears.
    App::levelMgr()->currentLevel = 28;  // the widest name of the table's levels
    SceneNode* panel = ShowNamed(ResPath::Panel_load);
    ASSERT_NE(panel, nullptr);
    const Image waiting = Draw("panel_load.png");
    const Box card = BoxOf(*panel->Find("card"));
    EXPECT_EQ(panel->Find("text_level")->GetComponent<TextLabel>()->text, "Level 28");
    EXPECT_EQ(ExpectWordsFit(*panel, card), 3) << "the level, the hint and the keys under the start button";
    ExpectCardArt(waiting, *panel->Find("card"), {0.5f, 0.1f});
    ExpectDimmed(waiting, play, {1020, 176});  // the right direction button's cap, beside its arrow
    EXPECT_TRUE(card.Holds(BoxOf(*panel->Find("btn_start"))));
    EXPECT_TRUE(card.Holds(BoxOf(*panel->Find("logo"))));

    // Switches the panel from its start button to its progress bar. The fraction is then written
    // directly, and since no frame runs before the drawing, nothing moves the bar in between.
    panel->GetComponent<PanelLoad>()->ChangeStatue(false);
    panel->GetComponent<PanelLoad>()->progressbar->fillFraction = 0.6f;
    const Image filling = Draw("panel_load_filling.png");
    EXPECT_EQ(ExpectWordsFit(*panel, card), 3) << "the level, the hint and the wait";
    EXPECT_TRUE(card.Holds(BoxOf(*panel->Find("progress"))));
    // The bar is filled to 60 % of its width, empty after it.
    const Box bar = BoxOf(*panel->Find("progress/bar"));
    const float y = (bar.bottom + bar.top) / 2;
    // With the bar filled to 0.6, a sample at 0.3 of its width lies well inside the filled part
    // and one at 0.85 well past its end.
    const uint8_t* filled = Pixel(filling, {bar.left + 0.3f * (bar.right - bar.left), y});
    const uint8_t* empty = Pixel(filling, {bar.left + 0.85f * (bar.right - bar.left), y});
    // Copied into vectors so that the three colour channels are compared; comparing the pointers
    // would only compare addresses.
    EXPECT_NE(std::vector<uint8_t>(filled, filled + 3), std::vector<uint8_t>(empty, empty + 3));
}

TEST_F(PanelPicturesTest, TheResultPanelShowsTheScoreOverItsThreeLabelledChoices) {
    const Image play = Draw("play-under-panels.png");
    // The score, the level, the win and the key counts all have to be in place before ShowNamed,
    // since the texts and stars are checked as soon as the panel is active.
    App::levelMgr()->currentScore = 1260;
    App::levelMgr()->levelEnded = 28;
    App::GameMgr()->isWin = true;
    QuorinManager::Instance()->keysHit = 210;  // 210 of 240: two stars
    QuorinManager::Instance()->keysMissed = 30;
    SceneNode* panel = ShowNamed(ResPath::Panel_result);
    ASSERT_NE(panel, nullptr);
    const Image frame = Draw("panel_result.png");
    const Box card = BoxOf(*panel->Find("card"));
    EXPECT_EQ(panel->Find("text_title")->GetComponent<TextLabel>()->text, "Level 28 cleared!");
    EXPECT_EQ(panel->Find("text_keys")->GetComponent<TextLabel>()->text, "210 keys hit · 30 missed");
    EXPECT_EQ(ExpectWordsFit(*panel, card), 7) << "the title, the caption, the score, the keys and the three labels";
    // The earned stars are gold, the third one hollow: brighter where earned.
    const Box earned = BoxOf(*panel->Find("star_1"));
    const Box hollow = BoxOf(*panel->Find("star_3"));
    // Samples the centre of the first and the third star. The margin of 100 on the summed channels
    // keeps a slight difference in shade from passing as an earned star.
    EXPECT_GT(Brightness(Pixel(frame, {(earned.left + earned.right) / 2, (earned.bottom + earned.top) / 2})),
              Brightness(Pixel(frame, {(hollow.left + hollow.right) / 2, (hollow.bottom + hollow.top) / 2})) + 100);
    ExpectCardArt(frame, *panel->Find("card"), {0.5f, 0.05f});
    ExpectDimmed(frame, play, {540, 1820});  // the top bar, above the card
    // Adding 4 to the button's name skips "btn_", so btn_again is paired with text_again. A button
    // added here needs a label named the same way.
    for (const char* button : {"btn_again", "btn_continue", "btn_ad"}) {
        EXPECT_TRUE(card.Holds(BoxOf(*panel->Find(button)))) << button;
        // Each label right under its button.
        const Box below = BoxOf(*panel->Find(std::string("text_") + (button + 4)));
        const Box above = BoxOf(*panel->Find(button));
        // The label's top may reach at most 20 units above the button's lower edge, and the next
        // check keeps their centres within one unit of each other.
        EXPECT_LE(below.top, above.bottom + 20) << button;
        EXPECT_NEAR((below.left + below.right) / 2, (above.left + above.right) / 2, 1) << button;
    }
}

TEST_F(PanelPicturesTest, ATipIsABubbleOverThePlayThatLeavesItUndimmed) {
    const Image play = Draw("play-under-panels.png");
    // The std::string is spelled out because std::any keeps the exact type it is given: a bare
    // literal would be held as a const char*, which an any_cast to std::string does not match.
    App::tipsMgr()->ShowTipsPanel(layerTop, "tips", std::any(std::string("Nice streak!")));
    SceneNode* tip = nullptr;
    // The tip is looked up by node name under the layer, not through Panel. The lambda stores what
    // it finds in tip, which stays null until the node exists.
    ASSERT_TRUE(RunFramesUntil([&] {
        tip = layerTop->Find("PanelTips(Clone)");
        return tip && tip->ActiveInHierarchy();
    }));
    const Image frame = Draw("panel_tips.png");
    const Box bubble = BoxOf(*tip->Find("bubble"));
    EXPECT_EQ(ExpectWordsFit(*tip, bubble), 1);
    ExpectCardArt(frame, *tip->Find("bubble"), {0.5f, 0.85f});
    // Exact equality, unlike ExpectDimmed: any dim over the play would change this pixel, which
    // lies on the right direction button and away from the bubble.
    EXPECT_EQ(Brightness(Pixel(frame, {1030, 170})), Brightness(Pixel(play, {1030, 170})));
}

TEST_F(PanelPicturesTest, TheTutorialWritesItsStepsBesideItsPictureUnderItsTitle) {
    const Image play = Draw("play-under-panels.png");
    SceneNode* panel = ShowNamed(ResPath::Panel_tutorial);
    ASSERT_NE(panel, nullptr);
    const Image frame = Draw("panel_tutorial.png");
    const Box card = BoxOf(*panel->Find("card"));
    EXPECT_EQ(ExpectWordsFit(*panel, card), 4) << "the title and three steps";
    // The last step names every way to press: keys, mouse, touch and gamepad.
    const std::string controls = panel->Find("text_step3")->GetComponent<TextLabel>()->text;
    for (const char* way : {"arrow keys", "WASD", "click", "tap", "d-pad"})
        EXPECT_NE(controls.find(way), std::string::npos) << way;
    ExpectCardArt(frame, *panel->Find("card"), {0.25f, 0.5f});
    ExpectDimmed(frame, play, {1020, 176});
    // The close button on the card's upper right corner, clear of the title's words.
    const Box close = BoxOf(*panel->Find("btn_close"));
    // The button may stick out over the card's edge, so it is held to within 120 units of the
    // corner and to the screen instead of to the card.
    EXPECT_GT(close.right, card.right - 120);
    EXPECT_GT(close.top, card.top - 120);
    EXPECT_TRUE(Box({0, 0, 1080, 1920}).Holds(close)) << "on screen";
    const auto* title = panel->Find("text_title")->GetComponent<TextLabel>();
    const float scale = renderer->LastFit().scale;
    const SdlTextCache::Text* words =
        measure->Find(title->text, static_cast<int>(std::lround(title->fontSize * scale)), title->alignment);
    ASSERT_NE(words, nullptr);
    const Box titleBox = BoxOf(*title->Node());
    // Takes the title as centred in its box, so its words end half their width right of the
    // middle: 400 pixels at a scale of 0.5 are 800 units, ending 400 past the centre. The box
    // itself may reach under the button; the words may not.
    EXPECT_LT((titleBox.left + titleBox.right) / 2 + words->width / scale / 2, close.left);
}

}  // namespace
}  // namespace quorin
