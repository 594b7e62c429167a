#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/TextLabel.h"
#include "platform/ui/UIDrawList.h"
#include "platform/ui/UIEventSystem.h"
#include "support/AllocationCounter.h"
#include "support/TestCanvas.h"
#include "support/TestSprites.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::TestSprites;
using testing::WorldTest;

class UIWidgetsTest : public WorldTest {
protected:
    TestSprites sprites;
};

TEST_F(UIWidgetsTest, NativeSizeIsPixelsOverPixelsPerUnitTimesTheCanvasReference) {
    struct Case {
        float width, height, pixelsPerUnit;
        bool inCanvas;
        float canvasPixelsPerUnit;
        Vec2 expected;
    };
    const Case cases[] = {
        {64, 32, 100, true, 100, {64, 32}},
        {64, 32, 50, true, 100, {128, 64}},
        {64, 32, 100, true, 200, {128, 64}},
        {64, 32, 100, false, 0, {64, 32}},  // outside a canvas the reference is 100
    };
    for (const Case& c : cases) {
        Runtime::Reset();
        SceneNode* root = SceneNode::Create("Canvas");
        if (c.inCanvas) root->AddComponent<Canvas>()->referencePixelsPerUnit = c.canvasPixelsPerUnit;
        SceneNode* key = SceneNode::Create("Key", SceneNode::Create("KeyParent", root));
        auto* image = key->AddComponent<ImageView>();
        image->sprite = sprites.Add("key_up", c.width, c.height, c.pixelsPerUnit);
        EXPECT_FLOAT_EQ(image->NativeSize().x, c.expected.x) << c.pixelsPerUnit << " " << c.canvasPixelsPerUnit;
        EXPECT_FLOAT_EQ(image->NativeSize().y, c.expected.y) << c.pixelsPerUnit << " " << c.canvasPixelsPerUnit;
        image->SetNativeSize();
        auto* layout = key->GetComponent<RectLayout>();
        ASSERT_NE(layout, nullptr) << "a native size gives the node a layout";
        EXPECT_FLOAT_EQ(layout->Rect().width, c.expected.x);
        EXPECT_FLOAT_EQ(layout->Rect().height, c.expected.y);
    }
}

TEST_F(UIWidgetsTest, NativeSizeJoinsStretchedAnchorsAndKeepsThePlace) {
    SceneNode* parent = SceneNode::Create("Parent");
    parent->AddComponent<RectLayout>()->SetSizeDelta({500, 500});
    SceneNode* icon = SceneNode::Create("ShowDance", parent);
    auto* layout = icon->AddComponent<RectLayout>();
    layout->SetAnchors({0.2f, 0.2f}, {0.8f, 0.8f});
    layout->SetAnchoredPosition({10, 20});
    auto* image = icon->AddComponent<ImageView>();
    image->SetNativeSize();
    EXPECT_EQ(layout->AnchorMax(), (Vec2{0.8f, 0.8f})) << "without a sprite nothing changes";
    image->sprite = sprites.Add("move_up", 90, 120);
    image->SetNativeSize();
    EXPECT_EQ(layout->AnchorMax(), layout->AnchorMin());
    UIRect rect = layout->Rect();
    EXPECT_FLOAT_EQ(rect.x, -45);
    EXPECT_FLOAT_EQ(rect.y, -60);
    EXPECT_FLOAT_EQ(rect.width, 90);
    EXPECT_FLOAT_EQ(rect.height, 120);
    EXPECT_EQ(layout->AnchoredPosition(), (Vec2{10, 20}));
}

TEST_F(UIWidgetsTest, FillFractionIsHeldBetweenNothingAndAll) {
    ImageView* bar = SceneNode::Create("bar")->AddComponent<ImageView>();
    EXPECT_EQ(bar->ClampedFill(), 1) << "a new image is drawn whole";
    const std::pair<float, float> cases[] = {{0, 0}, {0.25f, 0.25f}, {-0.5f, 0}, {1.5f, 1}};
    for (auto [fill, drawn] : cases) {
        bar->fillFraction = fill;
        EXPECT_EQ(bar->ClampedFill(), drawn) << fill;
    }
}

TEST_F(UIWidgetsTest, FadeGroupsMultiplyDownTheSubtree) {
    SceneNode* panel = SceneNode::Create("Panel");
    SceneNode* group = SceneNode::Create("Group", panel);
    SceneNode* icon = SceneNode::Create("Icon", group);
    SceneNode* sibling = SceneNode::Create("Sibling", panel);
    EXPECT_EQ(FadeGroup::AlphaAt(*icon), 1) << "no group: fully visible";
    panel->AddComponent<FadeGroup>()->alpha = 0.5f;
    group->AddComponent<FadeGroup>()->alpha = 0.4f;
    EXPECT_FLOAT_EQ(FadeGroup::AlphaAt(*icon), 0.2f);
    EXPECT_FLOAT_EQ(FadeGroup::AlphaAt(*group), 0.2f);
    EXPECT_FLOAT_EQ(FadeGroup::AlphaAt(*sibling), 0.5f);
    EXPECT_TRUE(FadeGroup::InteractableAt(*icon));
    panel->GetComponent<FadeGroup>()->interactable = false;
    EXPECT_FALSE(FadeGroup::InteractableAt(*icon));
}

TEST_F(UIWidgetsTest, TheCanvasFitsAnyWindowWithBarsAndConvertsBothWays) {
    struct Case {
        float windowWidth, windowHeight;
        float scale;
        UIRect viewport;
    };
    const Case cases[] = {
        {1080, 1920, 1, {0, 0, 1080, 1920}},
        {540, 960, 0.5f, {0, 0, 540, 960}},
        {1920, 1080, 0.5625f, {656.25f, 0, 607.5f, 1080}},  // landscape: bars left and right
        {1080, 2400, 1, {0, 240, 1080, 1920}},              // a tall phone: bars above and below
    };
    SceneNode* root = SceneNode::Create("Canvas");
    Canvas* canvas = root->AddComponent<Canvas>();
    for (const Case& c : cases) {
        Canvas::Fit fit = canvas->FitTo(c.windowWidth, c.windowHeight);
        EXPECT_FLOAT_EQ(fit.scale, c.scale);
        EXPECT_EQ(fit.Viewport(), c.viewport);
        UIRect view = fit.Viewport();
        EXPECT_EQ(fit.WindowToCanvas({view.x, view.y}), (Vec2{0, 1920})) << "the viewport's top-left";
        Vec2 bottomRight = fit.WindowToCanvas({view.XMax(), view.YMax()});
        EXPECT_FLOAT_EQ(bottomRight.x, 1080);
        EXPECT_NEAR(bottomRight.y, 0, 1e-3);
        Vec2 back = fit.CanvasToWindow(fit.WindowToCanvas({c.windowWidth * 0.3f, c.windowHeight * 0.7f}));
        EXPECT_NEAR(back.x, c.windowWidth * 0.3f, 1e-3);
        EXPECT_NEAR(back.y, c.windowHeight * 0.7f, 1e-3);
    }
    EXPECT_EQ(Canvas::Main(), canvas);
}

TEST_F(UIWidgetsTest, TheDrawListShowsWhatIsVisibleInTheOrderPressesSeeIt) {
    SceneNode* canvas = testing::CreateStretchedCanvas();
    auto image = [&](const std::string& name, SceneNode* parent, Vec2 size) {
        SceneNode* node = SceneNode::Create(name, parent);
        node->AddComponent<RectLayout>()->SetSizeDelta(size);
        return node->AddComponent<ImageView>();
    };
    image("bg", canvas, {1080, 1920})->sprite = sprites.Add("bg", 1080, 1920);
    SceneNode* progress = SceneNode::Create("progress", canvas);
    progress->AddComponent<RectLayout>()->SetSizeDelta({400, 40});
    progress->AddComponent<FadeGroup>()->alpha = 0.5f;
    ImageView* bar = image("bar", progress, {400, 40});
    bar->fillFraction = 0.25f;
    bar->colour.a = 0.8f;
    image("hidden", progress, {10, 10})->Node()->SetActive(false);
    image("faded", canvas, {10, 10})->Node()->AddComponent<FadeGroup>()->alpha = 0;
    image("empty", canvas, {10, 10})->fillFraction = 0;
    SceneNode* start = image("btn_start", canvas, {300, 100})->Node();
    start->AddComponent<Button>();
    start->SetLocalScale({2, 2, 1});
    auto* label = start->AddComponent<TextLabel>();
    label->text = "Start";
    SceneNode::Create("ShowDance", canvas)->AddComponent<RectLayout>();  // a layout alone draws nothing

    UIDrawList list;
    list.Build();
    std::vector<std::string> names;
    for (const auto& item : list.Items()) names.push_back(item.node->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"bg", "bar", "btn_start", "btn_start"}));
    const auto& barItem = list.Items()[1];
    EXPECT_EQ(barItem.quad.corners[0], (Vec2{340, 940}));
    EXPECT_EQ(barItem.quad.corners[2], (Vec2{440, 980})) << "a quarter of the bar's width from its left edge";
    EXPECT_EQ(barItem.spriteRight, 0.25f);
    EXPECT_FLOAT_EQ(barItem.colour.a, 0.4f);
    EXPECT_EQ(barItem.sprite, nullptr);
    EXPECT_EQ(list.Items()[0].sprite, sprites.FindSprite("bg"));
    const auto& text = list.Items()[3];
    EXPECT_EQ(text.kind, UIDrawList::Item::Kind::Text);
    EXPECT_EQ(text.text, label);
    EXPECT_FLOAT_EQ(text.fontScale, 2);
    // The last item under a point is the one a press there reaches.
    EXPECT_EQ(UIEventSystem::ButtonAt({540, 960})->Node(), list.Items().back().node);

    testing::AllocationCounter allocations;
    list.Build();
    EXPECT_EQ(allocations.Count(), 0u) << "a steady screen rebuilds its list in place";
    EXPECT_EQ(list.Items().size(), 4u);
}

}  // namespace
}  // namespace quorin
