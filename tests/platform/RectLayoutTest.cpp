/*
 * Checks how a RectLayout turns anchors, pivot, size delta and anchored position into a rectangle,
 * a local position and corners on the canvas. The tests build small trees of nodes, mostly under a
 * stretched 1080 x 1920 canvas, and compare with numbers worked out by hand. Rect is measured from
 * the node's own pivot, and LocalPosition runs from the parent's pivot to the node's. A stretched
 * layout takes its size from its parent, so a change high in the tree must reach the layouts below
 * it without moving their anchored positions.
 */
#include <gtest/gtest.h>

#include "platform/assets/SpriteAsset.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "support/AllocationCounter.h"
#include "support/TestCanvas.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::WorldTest;

// The layouts here have y pointing up: YMax is the top edge, and corner 0 of a quad is the bottom
// left of an unturned rectangle.
class RectLayoutTest : public WorldTest {
protected:
    // A portrait canvas, its root stretched over it.
    SceneNode* MakeCanvas() { return testing::CreateStretchedCanvas(); }
    static RectLayout* AddLayout(SceneNode* node, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 sizeDelta,
                                 Vec2 anchored) {
        // The anchored position is set last, but the other setters keep it as it is, as the
        // resizing tests below show. The size delta is added to the span between the anchors, so
        // it is the size itself only where the two anchors meet.
        auto* layout = node->AddComponent<RectLayout>();
        layout->SetAnchors(anchorMin, anchorMax);
        layout->SetPivot(pivot);
        layout->SetSizeDelta(sizeDelta);
        layout->SetAnchoredPosition(anchored);
        return layout;
    }
};

TEST_F(RectLayoutTest, TheCanvasRootCoversTheCanvasInCanvasUnits) {
    SceneNode* root = MakeCanvas();
    auto* layout = root->GetComponent<RectLayout>();
    // The pivot lies in the middle, so the rectangle starts at minus half the size. The local
    // position (540, 960) puts that pivot at the canvas centre, which brings the corners to (0, 0)
    // and (1080, 1920).
    EXPECT_EQ(layout->Rect(), (UIRect{-540, -960, 1080, 1920}));
    EXPECT_EQ(root->LocalPosition(), (Vec3{540, 960, 0}));
    WorldQuad quad = layout->WorldCorners();
    EXPECT_EQ(quad.corners[0], (Vec2{0, 0}));
    EXPECT_EQ(quad.corners[2], (Vec2{1080, 1920}));
}

TEST_F(RectLayoutTest, NestedLayoutsGiveRectanglesInTheParentsUnits) {
    struct Layout {
        // The arguments of AddLayout, in the same order.
        Vec2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    };
    struct Case {
        const char* what;
        Layout parent;
        Layout child;
        UIRect childRect;
        // The child's pivot as seen from the parent's pivot, which is not the anchored position
        // unless the anchor lies on the parent's pivot.
        Vec2 childLocal;
    };
    // Take the stretched case. The parent's pivot is its bottom-left corner, so its rectangle is
    // (0, 0, 600, 1000). The child's anchors span all of it and the size delta takes off 40: 560 x
    // 960, starting at (-280, -480) from its middle pivot, which sits at (300, 500). In the
    // top-right case the anchor is the corner (300, 500) of a centred parent, and the offset of
    // -10 gives (290, 490).
    const Case cases[] = {
        {"a key anchored at the strip's pivot sits at the strip's top edge",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 1000}, {0, 0}},
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 500}},
         {-50, -50, 100, 100},
         {0, 500}},
        {"anchored at an off-centre parent pivot, the anchored position is the offset from that "
         "pivot",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {600, 1000}, {0, 0}},
         {{0, 1}, {0, 1}, {0.5f, 0.5f}, {100, 100}, {30, -40}},
         {-50, -50, 100, 100},
         {30, -40}},
        {"stretched with a margin, the size follows the parent",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 1000}, {0, 0}},
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0}},
         {-280, -480, 560, 960},
         {300, 500}},
        {"anchored to the top-right corner, pivot on its own top-right corner",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 1000}, {0, 0}},
         {{1, 1}, {1, 1}, {1, 1}, {80, 60}, {-10, -10}},
         {-80, -60, 80, 60},
         {290, 490}},
        {"stretched along the bottom edge",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 1000}, {0, 0}},
         {{0, 0}, {1, 0}, {0.5f, 0}, {0, 120}, {0, 20}},
         {-300, 0, 600, 120},
         {0, -480}},
        {"a parent anchored to the canvas corner does not move the child's own offsets",
         {{0, 0}, {0, 0}, {0, 0}, {200, 100}, {10, 10}},
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {50, 50}, {5, 0}},
         {-25, -25, 50, 50},
         {105, 50}},
    };
    for (const Case& c : cases) {
        // Comes before the canvas is made, so each case builds its own tree and no node pointer is
        // carried from one case to the next.
        Runtime::Reset();
        SceneNode* canvas = MakeCanvas();
        SceneNode* parent = SceneNode::Create("Parent", canvas);
        AddLayout(parent, c.parent.anchorMin, c.parent.anchorMax, c.parent.pivot, c.parent.sizeDelta,
                  c.parent.anchored);
        SceneNode* child = SceneNode::Create("Child", parent);
        RectLayout* layout =
            AddLayout(child, c.child.anchorMin, c.child.anchorMax, c.child.pivot, c.child.sizeDelta, c.child.anchored);
        EXPECT_EQ(layout->Rect(), c.childRect) << c.what;
        EXPECT_EQ(child->LocalPosition(), (Vec3{c.childLocal.x, c.childLocal.y, 0})) << c.what;
        // The position must read back as it was set, although the local position differs from it
        // in four of the six cases.
        EXPECT_EQ(layout->AnchoredPosition(), c.child.anchored) << c.what;
    }
}

TEST_F(RectLayoutTest, FillingTheParentCentresTheInsetRectangleWhereverThePivotsAre) {
    SceneNode* canvas = MakeCanvas();
    SceneNode* parent = SceneNode::Create("Parent", canvas);
    AddLayout(parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 1000}, {0, 0});
    SceneNode* child = SceneNode::Create("Child", parent);
    // Left somewhere else first, as a reused node would be.
    RectLayout* layout = AddLayout(child, {1, 1}, {1, 1}, {0.5f, 0.5f}, {80, 60}, {-10, -10});
    // The inset is the total taken off each axis, half on either side: 600 - 40 = 560 and 1000 -
    // 20 = 980. The parent's pivot is its corner, so its centre, where the child must sit, is
    // (300, 500). The old corner anchors and the offset of -10 must leave no trace.
    layout->FillParent({40, 20});
    EXPECT_EQ(layout->Rect(), (UIRect{-280, -490, 560, 980}));
    EXPECT_EQ(child->LocalPosition(), (Vec3{300, 500, 0}));
    // Without an argument nothing is taken off, and the earlier inset is not kept.
    layout->FillParent();
    EXPECT_EQ(layout->Rect(), (UIRect{-300, -500, 600, 1000}));
}

TEST_F(RectLayoutTest, AKeyFallsFromTheStripsTopEdgeToItsBottomEdgePlusHalfItsHeight) {
    SceneNode* strip = SceneNode::Create("KeyParent", MakeCanvas());
    RectLayout* stripLayout = AddLayout(strip, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 1000}, {0, -200});
    SceneNode* key = SceneNode::Create("Key", strip);
    RectLayout* keyLayout = AddLayout(key, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0});
    UIRect stripRect = stripLayout->Rect();
    // The strip's rectangle runs from -500 to 500 around its pivot. The key is anchored at that
    // pivot, so the strip's edges can be used directly as anchored positions; with other anchors
    // or another strip pivot they could not.
    keyLayout->SetAnchoredPosition({0, stripRect.YMax()});
    // -500 + 50 = -450, the key's centre when its lower edge rests on the strip's. From 500 down
    // to there is 950 units.
    float endY = stripRect.YMin() + keyLayout->Rect().height * 0.5f;
    EXPECT_FLOAT_EQ((stripRect.YMax() - endY) / 300.0f, 950.0f / 300.0f);
    keyLayout->SetAnchoredPosition({0, endY});
    // On the canvas the strip's centre is at 960 - 200 = 760 and its bottom edge at 260. The key's
    // centre is at 760 - 450 = 310, and half its height below that is 260 too.
    WorldQuad quad = keyLayout->WorldCorners();
    // The key's bottom edge meets the strip's bottom edge on the canvas.
    EXPECT_FLOAT_EQ(quad.corners[0].y, stripLayout->WorldCorners().corners[0].y);
}

TEST_F(RectLayoutTest, ResizingKeepsTheAnchoredPositionsOfTheNodeAndItsChildren) {
    SceneNode* panel = SceneNode::Create("Panel", MakeCanvas());
    RectLayout* panelLayout = AddLayout(panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 800}, {0, 100});
    SceneNode* close = SceneNode::Create("btn_close", panel);
    RectLayout* closeLayout = AddLayout(close, {1, 1}, {1, 1}, {1, 1}, {80, 80}, {-20, -20});
    // The panel's top-right corner moves from (300, 400) to (400, 500). The button is anchored
    // there, so its local position has to be worked out anew: 400 - 20 and 500 - 20.
    panelLayout->SetSizeDelta({800, 1000});
    EXPECT_EQ(panelLayout->AnchoredPosition(), (Vec2{0, 100}));
    EXPECT_EQ(closeLayout->AnchoredPosition(), (Vec2{-20, -20}));
    EXPECT_EQ(close->LocalPosition(), (Vec3{380, 480, 0})) << "still 20 units inside the grown corner";
    // The anchored position belongs to the pivot, so moving the pivot to the corner moves the
    // panel and not the number: the corner now sits where the middle was, and the rectangle starts
    // at (0, 0).
    panelLayout->SetPivot({0, 0});
    EXPECT_EQ(panelLayout->AnchoredPosition(), (Vec2{0, 100}));
    EXPECT_EQ(panelLayout->Rect(), (UIRect{0, 0, 800, 1000}));
    EXPECT_EQ(closeLayout->AnchoredPosition(), (Vec2{-20, -20}));
    panelLayout->SetSize({300, 200});
    EXPECT_EQ(panelLayout->Rect().width, 300);
    EXPECT_EQ(panelLayout->Rect().height, 200);
}

TEST_F(RectLayoutTest, ResizingKeepsTheAnchoredPositionsInsideStretchedChildrenToo) {
    SceneNode* panel = SceneNode::Create("PanelResult", MakeCanvas());
    RectLayout* panelLayout = AddLayout(panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 800}, {0, 0});
    // A frame stretched over the panel with a margin, a button in its top-right corner and a
    // bar stretched along its bottom with a label centred in it.
    SceneNode* frame = SceneNode::Create("frame", panel);
    RectLayout* frameLayout = AddLayout(frame, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0});
    SceneNode* close = SceneNode::Create("btn_close", frame);
    RectLayout* closeLayout = AddLayout(close, {1, 1}, {1, 1}, {1, 1}, {80, 80}, {-20, -20});
    SceneNode* bar = SceneNode::Create("bar", frame);
    RectLayout* barLayout = AddLayout(bar, {0, 0}, {1, 0}, {0.5f, 0}, {0, 100}, {0, 10});
    SceneNode* label = SceneNode::Create("text_score", bar);
    RectLayout* labelLayout = AddLayout(label, {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {200, 60}, {-5, 0});

    // The change has to pass through two stretched levels. The frame becomes 800 - 40 by 1000 -
    // 40, with its corner at (380, 480), which puts the button at (360, 460). The bar widens to
    // 760, so its right end is at 380 and its mid-height at 50, and the label's offset of -5 gives
    // (375, 50).
    panelLayout->SetSizeDelta({800, 1000});
    EXPECT_EQ(frameLayout->Rect(), (UIRect{-380, -480, 760, 960}));
    EXPECT_EQ(closeLayout->AnchoredPosition(), (Vec2{-20, -20}));
    EXPECT_EQ(close->LocalPosition(), (Vec3{360, 460, 0})) << "still 20 units inside the frame's grown corner";
    EXPECT_EQ(barLayout->AnchoredPosition(), (Vec2{0, 10}));
    EXPECT_EQ(labelLayout->AnchoredPosition(), (Vec2{-5, 0}));
    EXPECT_EQ(label->LocalPosition(), (Vec3{375, 50, 0})) << "at the right end of the widened bar";
    WorldQuad closeQuad = closeLayout->WorldCorners();
    WorldQuad frameQuad = frameLayout->WorldCorners();
    // On the canvas the frame's right edge is at 540 + 380 = 920 and the button's at 900; their
    // top edges are at 1440 and 1420.
    EXPECT_EQ(closeQuad.corners[2].x, frameQuad.corners[2].x - 20);
    EXPECT_EQ(closeQuad.corners[2].y, frameQuad.corners[2].y - 20);

    panelLayout->SetPivot({0, 1});
    // Anchors a fifth of the canvas apart make the panel's width depend on its parent as well: 216
    // of the 1080 units now come from the span.
    panelLayout->SetAnchors({0.4f, 0.5f}, {0.6f, 0.5f});
    EXPECT_EQ(closeLayout->AnchoredPosition(), (Vec2{-20, -20}));
    EXPECT_EQ(labelLayout->AnchoredPosition(), (Vec2{-5, 0}));
}

TEST_F(RectLayoutTest, WorldCornersApplyRotationAndMirroringScale) {
    SceneNode* icon = SceneNode::Create("ShowDance");
    AddLayout(icon, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 20}, {0, 0});
    // Set after the layout's own values and read straight from the node: there is no parent, so
    // the pivot sits at (100, 50) and the rectangle covers 80 to 120 by 40 to 60.
    icon->SetLocalPosition({100, 50, 0});
    auto* layout = icon->GetComponent<RectLayout>();

    icon->SetLocalScale({-1, 1, 1});
    // Corners keep their index through the mirroring. Corner 0 is at x = -20 in the node's units,
    // and 100 + (-20) x -1 = 120. Code that takes corner 0 for the leftmost goes wrong here.
    WorldQuad mirrored = layout->WorldCorners();
    EXPECT_EQ(mirrored.corners[0], (Vec2{120, 40})) << "the rectangle's left edge lands on the right";
    EXPECT_EQ(mirrored.corners[3], (Vec2{80, 40}));
    EXPECT_TRUE(layout->ContainsCanvasPoint({85, 55}));
    EXPECT_FALSE(layout->ContainsCanvasPoint({125, 50}));

    // Doubled and turned a quarter, the 40 x 20 rectangle reaches 40 units up and down from (100,
    // 50) but only 20 to either side. So 35 up is inside, 35 to the right is outside and 15 to the
    // right is inside.
    icon->SetLocalScale({2, 2, 1});
    icon->SetLocalRotation(90);
    EXPECT_TRUE(layout->ContainsCanvasPoint({100, 50 + 35})) << "the long side now runs up the canvas";
    EXPECT_FALSE(layout->ContainsCanvasPoint({100 + 35, 50}));
    EXPECT_TRUE(layout->ContainsCanvasPoint({100 + 15, 50}));

    // A scale of zero cannot be undone to bring the point into the node's units, so even the pivot
    // itself must count as outside.
    icon->SetLocalScale({0, 1, 1});
    EXPECT_FALSE(layout->ContainsCanvasPoint({100, 50})) << "a node scaled to nothing covers nothing";
}

TEST_F(RectLayoutTest, SpawningAndMovingAKeyAllocatesNothing) {
    SceneNode* strip = SceneNode::Create("KeyParent", MakeCanvas());
    RectLayout* stripLayout = AddLayout(strip, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 1000}, {0, 0});
    SceneNode* key = SceneNode::Create("Key", strip);
    RectLayout* keyLayout = AddLayout(key, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0});
    auto* face = key->AddComponent<ImageView>();
    face->sprite = AssetStore::Adopt(std::make_unique<SpriteAsset>("key_up", nullptr, PixelRect{0, 0, 120, 120}));
    // Counting starts once the nodes, components and sprite exist, so building them is not
    // measured, only sizing, reading and moving.
    testing::AllocationCounter allocations;
    face->SetNativeSize();
    for (int frame = 0; frame < 100; ++frame) {
        UIRect rect = stripLayout->Rect();
        keyLayout->SetAnchoredPosition({keyLayout->AnchoredPosition().x, rect.YMax() - frame * 5.0f});
        (void)keyLayout->WorldCorners();
    }
    EXPECT_EQ(allocations.Count(), 0u);
    // The last round has frame = 99, so the key ends at 500 - 495 = 5.
    EXPECT_EQ(keyLayout->AnchoredPosition(), (Vec2{0, 500 - 99 * 5.0f}));
}

// A layout keeps its parent's rectangle between frames; whatever changes that rectangle is seen
// at the next read: the parent resized, the node moved under another parent, the canvas
// resized, the parent's layout taken away, a layout added where there was none.
TEST_F(RectLayoutTest, TheParentsRectangleIsReadAfreshAfterAnythingThatChangesIt) {
    SceneNode* root = MakeCanvas();
    SceneNode* strip = SceneNode::Create("strip", root);
    RectLayout* stripLayout = AddLayout(strip, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {760, 1400}, {});
    SceneNode* other = SceneNode::Create("other", root);
    AddLayout(other, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-100, -100}, {});
    SceneNode* key = SceneNode::Create("key", strip);
    RectLayout* keyLayout = AddLayout(key, {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f}, {100, 100}, {0, 0});
    EXPECT_EQ(keyLayout->ParentRect(), (UIRect{-380, -700, 760, 1400}));
    // The second read finds nothing changed since the first and must give the same rectangle.
    EXPECT_EQ(keyLayout->ParentRect(), (UIRect{-380, -700, 760, 1400})) << "kept, and the same";

    stripLayout->SetSizeDelta({600, 1000});
    EXPECT_EQ(keyLayout->ParentRect(), (UIRect{-300, -500, 600, 1000})) << "the parent resized";
    // The new parent is stretched over the canvas less 100 on each axis: 1080 - 100 = 980 and 1920
    // - 100 = 1820, starting at minus half of each.
    key->SetParent(other, false);
    EXPECT_EQ(keyLayout->ParentRect(), (UIRect{-490, -910, 980, 1820})) << "moved under another parent";
    // A plain field is written here, with no call that could tell the layouts below. The key's
    // next read must notice it through the stretched parent: 2160 - 100 = 2060.
    root->GetComponent<Canvas>()->referenceWidth = 2160;
    EXPECT_EQ(keyLayout->ParentRect(), (UIRect{-1030, -910, 2060, 1820})) << "the canvas resized, two levels up";
    root->GetComponent<Canvas>()->referenceWidth = 1080;

    key->SetParent(strip, false);
    // From here on stripLayout must not be used. The node and its child live on, and the key's
    // layout must not hold on to the rectangle of the one destroyed.
    DestroyImmediate(stripLayout);
    EXPECT_EQ(keyLayout->ParentRect(), UIRect{}) << "the parent has no layout any more";
    strip->AddComponent<RectLayout>()->SetSizeDelta({200, 300});
    EXPECT_EQ(keyLayout->ParentRect(), (UIRect{-100, -150, 200, 300})) << "and has one again";
}

TEST_F(RectLayoutTest, ANodeOutsideAnyLayoutIsItsSizeDeltaAroundItsPivot) {
    SceneNode* pool = SceneNode::Create("ObjectPool");
    SceneNode* key = SceneNode::Create("KeyPrefab", pool);
    // With no layout above there is nothing for the stretched anchors to span, so they add
    // nothing: the size is the 100 x 120 delta, starting at (-50, -60) from the middle pivot.
    RectLayout* layout = AddLayout(key, {0, 0}, {1, 1}, {0.5f, 0.5f}, {100, 120}, {0, 0});
    EXPECT_EQ(layout->Rect(), (UIRect{-50, -60, 100, 120}));
}

}  // namespace
}  // namespace quorin
