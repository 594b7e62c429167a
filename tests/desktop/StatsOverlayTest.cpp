#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "desktop/StatsOverlay.h"
#include "platform/runtime/HeadlessRunner.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/sdl/SdlInput.h"
#include "platform/ui/ImageView.h"
#include "support/AllocationCounter.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

// The overlay over a play area with keys in every state a key can be in: falling, waiting in
// the pool (inactive), under a hidden parent, kept across scene loads, and a node that is no key.
class StatsOverlayTest : public testing::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        SceneNode* strip = SceneNode::Create("KeyStrip");
        for (int i = 0; i < 3; ++i) Key(strip);
        SceneNode* pool = SceneNode::Create("Pool", strip);
        Key(pool)->SetActive(false);
        Key(pool);  // active itself, but under a hidden pool below
        pool->SetActive(false);
        Key(Key(strip));  // a key inside a key counts as two
        SceneNode::Create("Judge", strip)->SetTag("Untagged");
        SceneNode* kept = SceneNode::Create("Kept");
        kept->KeepAcrossSceneLoads();
        Key(kept);
        overlay = StatsOverlay::Create();
    }
    static SceneNode* Key(SceneNode* parent) {
        SceneNode* key = SceneNode::Create("Key(Clone)", parent);
        key->SetTag("Key");
        return key;
    }

    Handle<StatsOverlay> overlay;
};

TEST_F(StatsOverlayTest, CountsTheActiveKeysOfTheLoadedScenes) { EXPECT_EQ(StatsOverlay::CountKeysAlive(), 6); }

TEST_F(StatsOverlayTest, F3ShowsTheFrameRateFrameTimeAndKeysAndHidesThemAgain) {
    SdlInput input({});
    input.onToggleStats = [this] { overlay->Toggle(); };
    SDL_Event f3{};
    f3.type = SDL_KEYDOWN;
    f3.key.keysym.sym = SDLK_F3;

    EXPECT_FALSE(overlay->Shown());
    input.Handle(f3);
    ASSERT_TRUE(overlay->Shown());
    EXPECT_EQ(overlay->Text(), "-- fps\n-- ms\n6 keys alive") << "the keys at once, the times once measured";
    RunFrames(16);
    EXPECT_EQ(overlay->Text(), "60 fps\n16.7 ms, worst 16.7 ms\n6 keys alive");

    // The words follow a few times a second, not every frame.
    DestroyImmediate(SceneManager::ActiveScene().FindRoot("KeyStrip")->Child(0));
    RunFrames(2);
    EXPECT_EQ(overlay->Text(), "60 fps\n16.7 ms, worst 16.7 ms\n6 keys alive");
    RunFrames(15);
    EXPECT_EQ(overlay->Text(), "60 fps\n16.7 ms, worst 16.7 ms\n5 keys alive");

    input.Handle(f3);
    EXPECT_FALSE(overlay->Shown());
    EXPECT_FALSE(overlay->Node()->ActiveSelf()) << "hidden, it neither draws nor counts";
}

TEST_F(StatsOverlayTest, TheTimesFollowTheRealFramesInThePlayersDecimalSeparator) {
    HeadlessRunner slow{1.0 / 25};
    NumberText::SetDecimalSeparator(",");
    overlay->SetShown(true);
    slow.RunFrames(6);
    RunFrames(1);  // a faster frame ends the quarter second: the mean and the worst differ
    EXPECT_EQ(overlay->Text(), "27 fps\n36,7 ms, worst 40,0 ms\n6 keys alive");
}

TEST_F(StatsOverlayTest, TheOverlayTakesNoPresses) {
    overlay->SetShown(true);
    EXPECT_FALSE(overlay->Node()->Find("Panel")->GetComponent<ImageView>()->BlocksPointer());
}

TEST_F(StatsOverlayTest, CountingAndRewritingAllocateNothing) {
    overlay->SetShown(true);
    RunFrames(20);
    testing::AllocationCounter counter;
    RunFrames(120);
    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_EQ(overlay->Text(), "60 fps\n16.7 ms, worst 16.7 ms\n6 keys alive");
}

}  // namespace
}  // namespace quorin
