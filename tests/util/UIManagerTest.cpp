/*
 * Checks the two jobs of UIManager on a key: showing the sprite for an index on an image, and
 * fitting the node's collider to the sprite shown. The tests build small nodes, call the manager,
 * then read back the sprite, layout or collider. Starting values are chosen to differ from both
 * the defaults and the fitted results, so an unwanted write shows as clearly as a missing one.
 * Missing or destroyed inputs must leave everything as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "core/App.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/BoxCollider2D.h"
#include "platform/ui/CircleCollider2D.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PolygonCollider2D.h"
#include "platform/ui/RectLayout.h"
#include "support/AllocationCounter.h"
#include "support/TestSprites.h"
#include "support/WorldTest.h"
#include "util/UIManager.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using testing::TestSprites;
using testing::WorldTest;

// A box collider of another kind: fitting goes by the exact kind, so this one is left alone.
class TriggerBoxCollider2D : public BoxCollider2D {};

// Gives each test the manager of the fresh world and four sprites to choose from.
class UIManagerTest : public WorldTest {
protected:
    void SetUp() override {
        // Must come first: the reset inside frees the asset store's sprites, so those added
        // earlier would be lost.
        WorldTest::SetUp();
        ui = UIManager::Instance().get();
        // The widths run from 40 to 43, so the size of an image alone tells which sprite it took:
        // 42 x 20 is key2.
        for (int i = 0; i < 4; ++i) keySprites.emplace_back(sprites.Add("key" + std::to_string(i), 40.0f + i, 20));
    }

    // A node with a layout and an image showing `shown`; its rectangle starts at 10 x 10.
    ImageView* MakeImage(SpriteAsset* shown) {
        SceneNode* node = SceneNode::Create("KeyPrefab");
        auto* layout = node->AddComponent<RectLayout>();
        // Stretched anchors, so that a test can see UpdateUI join them when it sets the native
        // size.
        layout->SetAnchors({0, 0}, {1, 1});
        layout->SetSizeDelta({10, 10});
        auto* image = node->AddComponent<ImageView>();
        image->sprite = shown;
        return image;
    }

    UIManager* ui = nullptr;
    TestSprites sprites;
    // The list handed to the manager; an index from 0 to 3 is in range.
    std::vector<Handle<SpriteAsset>> keySprites;
};

TEST_F(UIManagerTest, TheRegistryHoldsTheManager) { EXPECT_EQ(App::uiMgr().get(), ui); }

TEST_F(UIManagerTest, AnIndexOutOfRangeFallsBackToTheFirstSprite) {
    struct Case {
        int index;
        int expected;
    };
    // -1 and 4 lie just outside the range on either side; the two extremes catch index arithmetic
    // that would overflow.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, 0}, {4, 0}, {INT_MIN, 0}, {INT_MAX, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ui->GetComSpriteForLevel(keySprites, c.index), keySprites[c.expected].get()) << "index " << c.index;
    }
    // An empty list has no first sprite to fall back to, so even index 0 gives null.
    for (int index : {0, -1, 4}) EXPECT_EQ(ui->GetComSpriteForLevel({}, index), nullptr) << "empty list, " << index;
}

TEST_F(UIManagerTest, UpdateUIShowsTheChosenSpriteAtItsNativeSize) {
    struct Case {
        int index;
        int expected;
    };
    for (const Case& c : {Case{2, 2}, Case{-1, 0}, Case{4, 0}}) {
        SCOPED_TRACE(c.index);
        // Starts with no sprite and at 10 x 10, so both the sprite and the size checked below must
        // come from UpdateUI.
        ImageView* image = MakeImage(nullptr);

        ui->UpdateUI(keySprites, image, c.index);

        EXPECT_EQ(image->sprite.get(), keySprites[c.expected].get());
        auto* layout = image->Node()->GetComponent<RectLayout>();
        EXPECT_EQ(layout->SizeDelta(), Vec2(40.0f + static_cast<float>(c.expected), 20));
        EXPECT_EQ(layout->AnchorMax(), layout->AnchorMin()) << "native size joins the anchors";
    }
}

// Every key that spawns shows its direction this way, so it must not allocate in play.
TEST_F(UIManagerTest, UpdateUIAllocatesNothing) {
    ImageView* image = MakeImage(nullptr);
    // A stretched child depends on its parent's size, so the calls are measured on a node with
    // something below it.
    RectLayout* face = SceneNode::Create("face", image->Node())->AddComponent<RectLayout>();
    face->SetAnchors({0, 0}, {1, 1});
    // One call before the counter starts keeps any first-use allocation out of the count.
    ui->UpdateUI(keySprites, image, 0);

    testing::AllocationCounter counter;
    // i % 5 goes through all four sprites and then the out-of-range 4; the last call has i = 99,
    // which is index 4 again.
    for (int i = 0; i < 100; ++i) ui->UpdateUI(keySprites, image, i % 5);

    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_EQ(image->sprite.get(), keySprites[0].get()) << "index 4 falls back to the first sprite";
}

TEST_F(UIManagerTest, UpdateUIWithoutASpriteOrImageChangesNothing) {
    SpriteAsset* old = sprites.Add("old", 7, 9);
    SpriteAsset* doomed = sprites.Add("doomed", 64, 64);
    // The handle is taken while the sprite still lives, so after the destruction entry 0 refers to
    // a sprite that is gone. Index 9 falls back to that entry and stops there, although entry 1 is
    // still good.
    std::vector<Handle<SpriteAsset>> withDestroyed = {doomed, keySprites[1]};
    DestroyImmediate(doomed);

    struct Case {
        const char* label;
        std::vector<Handle<SpriteAsset>> list;
        int index;
    };
    const Case cases[] = {
        {"empty list", {}, 0},
        {"empty list, out of range", {}, 3},
        {"the chosen sprite was destroyed", withDestroyed, 0},
        {"the fallback sprite was destroyed", withDestroyed, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // `old` is 7 x 9 but the rectangle is 10 x 10, so setting the native size again would show
        // even with the sprite unchanged.
        ImageView* image = MakeImage(old);
        ui->UpdateUI(c.list, image, c.index);
        EXPECT_EQ(image->sprite.get(), old);
        EXPECT_EQ(image->Node()->GetComponent<RectLayout>()->SizeDelta(), Vec2(10, 10));
    }

    ImageView* gone = MakeImage(old);
    // The raw pointer dangles once the node is destroyed, so the call goes through a handle made
    // beforehand. The two calls below have no result to check; they only have to return.
    Handle<ImageView> goneImage(gone);
    DestroyImmediate(gone->Node());
    ui->UpdateUI(keySprites, goneImage, 1);
    ui->UpdateUI(keySprites, nullptr, 1);
}

// The shapes a 64 x 32 sprite gives, at two scales and in both orientations.
TEST_F(UIManagerTest, UpdateColliderFitsEachShapeToTheSprite) {
    struct Case {
        const char* label;
        float width, height, pixelsPerUnit;
        Vec2 box;
        float radius;
        std::vector<Vec2> path;
    };
    // Lengths are pixels times 100 over pixels per unit: 64 at 50 gives 128. The radius is half
    // the longer side, so 20 x 80 gives 40. The path visits the corners around the centre, from
    // (-w/2, -h/2) up the left side and back down the right.
    const Case cases[] = {
        {"64 x 32 at 100", 64, 32, 100, {64, 32}, 32, {{-32, -16}, {-32, 16}, {32, 16}, {32, -16}}},
        {"64 x 32 at 50", 64, 32, 50, {128, 64}, 64, {{-64, -32}, {-64, 32}, {64, 32}, {64, -32}}},
        {"20 x 80 at 100, taller than wide", 20, 80, 100, {20, 80}, 40, {{-10, -40}, {-10, 40}, {10, 40}, {10, -40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SpriteAsset* sprite = sprites.Add(c.label, c.width, c.height, c.pixelsPerUnit);

        ImageView* boxImage = MakeImage(sprite);
        auto* box = boxImage->Node()->AddComponent<BoxCollider2D>();
        // Set away from zero, here and for the other shapes, so a fit that reset the offset would
        // fail.
        box->offset = {3, -4};
        ui->UpdateCollider(boxImage->Node()->GetComponent<RectLayout>());
        EXPECT_EQ(box->size, c.box);
        EXPECT_EQ(box->offset, Vec2(3, -4));

        ImageView* circleImage = MakeImage(sprite);
        auto* circle = circleImage->Node()->AddComponent<CircleCollider2D>();
        circle->offset = {5, 6};
        ui->UpdateCollider(circleImage->Node()->GetComponent<RectLayout>());
        EXPECT_EQ(circle->radius, c.radius);
        EXPECT_EQ(circle->offset, Vec2(5, 6));

        ImageView* polygonImage = MakeImage(sprite);
        auto* polygon = polygonImage->Node()->AddComponent<PolygonCollider2D>();
        polygon->offset = {-1, 2};
        // Two triangles, so the test can tell replacing path 0 from replacing the whole list.
        polygon->paths = {{{0, 0}, {1, 1}, {2, 0}}, {{7, 7}, {8, 8}, {9, 7}}};
        ui->UpdateCollider(polygonImage->Node()->GetComponent<RectLayout>());
        // An assert rather than an expect, because the checks below index both paths.
        ASSERT_EQ(polygon->paths.size(), 2u);
        EXPECT_EQ(polygon->paths[0], c.path);
        EXPECT_THAT(polygon->paths[1], ElementsAre(Vec2(7, 7), Vec2(8, 8), Vec2(9, 7))) << "only path 0 changes";
        EXPECT_EQ(polygon->offset, Vec2(-1, 2));
    }
}

TEST_F(UIManagerTest, APolygonWithoutPathsGetsPathZero) {
    ImageView* image = MakeImage(sprites.Add("wide", 64, 32));
    auto* polygon = image->Node()->AddComponent<PolygonCollider2D>();
    ui->UpdateCollider(image->Node()->GetComponent<RectLayout>());
    // The outer matcher has one element, so exactly one path may exist afterwards.
    EXPECT_THAT(polygon->paths, ElementsAre(ElementsAre(Vec2(-32, -16), Vec2(-32, 16), Vec2(32, 16), Vec2(32, -16))));
}

TEST_F(UIManagerTest, UpdateColliderFitsOnlyTheFirstCollider) {
    ImageView* image = MakeImage(sprites.Add("wide", 64, 32));
    // The circle is added before the box, which makes it the first collider; the box stays at its
    // initial 1 x 1.
    auto* circle = image->Node()->AddComponent<CircleCollider2D>();
    auto* box = image->Node()->AddComponent<BoxCollider2D>();
    ui->UpdateCollider(image->Node()->GetComponent<RectLayout>());
    EXPECT_EQ(circle->radius, 32);
    EXPECT_EQ(box->size, Vec2(1, 1));
}

// Each case builds a node that lacks something the fitting needs; its box must keep its size.
TEST_F(UIManagerTest, UpdateColliderLeavesNodesWithoutWhatItNeedsAlone) {
    struct Case {
        const char* label;
        std::function<void(SceneNode&, TestSprites&)> build;
    };
    // A zero pixels per unit belongs here because the fit divides by it and would have no finite
    // size to give.
    const Case cases[] = {
        {"no image", [](SceneNode&, TestSprites&) {}},
        {"an image without a sprite", [](SceneNode& node, TestSprites&) { node.AddComponent<ImageView>(); }},
        {"an image whose sprite was destroyed",
         [](SceneNode& node, TestSprites& s) {
             SpriteAsset* sprite = s.Add("doomed", 64, 32);
             node.AddComponent<ImageView>()->sprite = sprite;
             // Destroyed after it was assigned, so the image is left with a handle to a sprite
             // that is gone.
             DestroyImmediate(sprite);
         }},
        {"a sprite without pixels per unit",
         [](SceneNode& node, TestSprites& s) { node.AddComponent<ImageView>()->sprite = s.Add("flat", 64, 32, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SceneNode* node = SceneNode::Create("Key");
        auto* layout = node->AddComponent<RectLayout>();
        auto* box = node->AddComponent<BoxCollider2D>();
        // Neither the initial 1 x 1 nor a size fitted to 64 x 32, so a reset and a fit would both
        // be noticed.
        box->size = {11, 12};
        c.build(*node, sprites);
        ui->UpdateCollider(layout);
        EXPECT_EQ(box->size, Vec2(11, 12));
    }

    // Another kind of collider, no collider at all, and no layout: nothing to change, nothing breaks.
    ImageView* image = MakeImage(sprites.Add("wide", 64, 32));
    auto* trigger = image->Node()->AddComponent<TriggerBoxCollider2D>();
    ui->UpdateCollider(image->Node()->GetComponent<RectLayout>());
    EXPECT_EQ(trigger->size, Vec2(1, 1));
    ImageView* bare = MakeImage(sprites.Add("bare", 64, 32));
    ui->UpdateCollider(bare->Node()->GetComponent<RectLayout>());
    // The sprite is 64 x 32, so this also shows that fitting a collider does not resize the
    // layout.
    EXPECT_EQ(bare->Node()->GetComponent<RectLayout>()->SizeDelta(), Vec2(10, 10));
    ui->UpdateCollider(nullptr);
}

}  // namespace
}  // namespace quorin
