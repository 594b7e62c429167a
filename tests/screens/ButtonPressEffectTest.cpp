#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/FrameClock.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Math.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/scene/SceneData.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIEventSystem.h"
#include "screens/UIBtnScaleEffect.h"
#include "support/AllocationCounter.h"
#include "support/TestCanvas.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

constexpr int kKey = 5;  // the pointer number of a key held on the button

// A button with the press effect on a canvas, pressed and released through the event system
// as a key would. Frames run at 1/60 s while the effect counts fixed steps of 0.02 s.
class UIBtnScaleEffectTest : public testing::WorldTest {
protected:
    SceneNode* button = nullptr;
    UIBtnScaleEffect* effect = nullptr;
    UIEventSystem* events = nullptr;

    void SetUp() override {
        WorldTest::SetUp();
        events = SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
        SceneNode* canvas = testing::CreateStretchedCanvas();
        button = SceneNode::Create("btn_left", canvas);
        button->AddComponent<RectLayout>()->SetSizeDelta({200, 100});
        button->AddComponent<Button>();
        effect = button->AddComponent<UIBtnScaleEffect>();
    }

    void Press() { ASSERT_TRUE(events->PressButton("Canvas/btn_left", kKey)); }
    void Release() { events->ReleaseButton(kKey); }
    float Scale() const { return button->LocalScale().x; }
    // The node is scaled uniformly, exactly `s` on all three axes.
    void ExpectUniform(float s) const {
        const Vec3 scale = button->LocalScale();
        EXPECT_EQ(scale.x, s);
        EXPECT_EQ(scale.y, s);
        EXPECT_EQ(scale.z, s);
    }
    // Steps frames until the animation ends; the count, or -1 after `limit` frames.
    int FramesUntilDone(int limit = 100) {
        for (int frames = 1; frames <= limit; ++frames) {
            RunFrames(1);
            if (effect->RunningTaskCount() == 0) return frames;
        }
        return -1;
    }
};

TEST_F(UIBtnScaleEffectTest, APressShrinksLinearlyAndEndsExactlyAtTheDownScale) {
    Press();
    ExpectUniform(1);  // at once, before any frame
    ASSERT_EQ(effect->RunningTaskCount(), 1u);

    // The timer sums fixed steps in float; the frame in which the sum reaches the duration is
    // the last. Ten steps of 0.02 fall just short of 0.2, so it takes eleven.
    const float step = FrameClock::FixedDeltaTime();
    float summed = step;
    int frames = 0;
    while (summed < 0.2f) {
        RunFrames(1);
        ++frames;
        SCOPED_TRACE(frames);
        EXPECT_NEAR(Scale(), 1 - 0.15 * summed / 0.2, 1e-6);
        EXPECT_GE(Scale(), 0.85f);
        EXPECT_EQ(button->LocalScale().z, Scale());
        EXPECT_EQ(effect->RunningTaskCount(), 1u);
        summed += step;
    }
    RunFrames(1);
    ExpectUniform(0.85f);
    EXPECT_EQ(effect->RunningTaskCount(), 0u);
    EXPECT_EQ(frames + 1, 11) << "about duration / fixed step frames, not duration / frame time (12)";

    RunFrames(5);  // held down, it stays
    ExpectUniform(0.85f);
}

TEST_F(UIBtnScaleEffectTest, AReleaseMidShrinkGrowsFromWhereItIsBackToExactlyOne) {
    Press();
    RunFrames(3);
    const float reached = Scale();
    EXPECT_NEAR(reached, 0.955f, 1e-5);  // three frames into the shrink: 0.06 s of 0.2

    Release();
    ExpectUniform(reached);
    float last = reached;
    int frames = 0;
    while (effect->RunningTaskCount() > 0 && frames < 100) {
        RunFrames(1);
        ++frames;
        EXPECT_GE(Scale(), last) << frames;
        last = Scale();
    }
    ExpectUniform(1);
    EXPECT_EQ(frames, 8) << "0.15 s of fixed steps";
}

TEST_F(UIBtnScaleEffectTest, APressDuringTheGrowBackJumpsToOneAndShrinksAgain) {
    Press();
    ASSERT_GT(FramesUntilDone(), 0);
    Release();
    RunFrames(2);
    ASSERT_LT(Scale(), 1);
    ASSERT_GT(Scale(), 0.85f);

    Press();
    ExpectUniform(1);
    EXPECT_EQ(effect->RunningTaskCount(), 1u) << "the grow-back was stopped";
    RunFrames(1);
    EXPECT_LT(Scale(), 1);
    EXPECT_EQ(FramesUntilDone(), 10);
    ExpectUniform(0.85f);
}

TEST_F(UIBtnScaleEffectTest, ADurationOfZeroSetsTheEndAtOnce) {
    effect->_downDuration = 0;
    effect->_upDuration = 0;
    effect->_downScale = 0.5f;
    Press();
    ExpectUniform(0.5f);
    EXPECT_EQ(effect->RunningTaskCount(), 0u);
    Release();
    ExpectUniform(1);
    EXPECT_EQ(effect->RunningTaskCount(), 0u);
}

TEST_F(UIBtnScaleEffectTest, DisablingItMidPressPutsTheScaleBackAtOnceAndForGood) {
    Press();
    RunFrames(3);
    ASSERT_LT(Scale(), 1);
    effect->SetEnabled(false);
    ExpectUniform(1);
    RunFrames(20);
    ExpectUniform(1);

    effect->SetEnabled(true);
    Press();
    RunFrames(3);
    button->SetActive(false);
    ExpectUniform(1);
}

TEST_F(UIBtnScaleEffectTest, SceneDataSetsThePerButtonSettings) {
    std::string error;
    ASSERT_TRUE(SceneData::BuildFromText(R"({"nodes": [{"name": "Top",
        "children": [{"name": "btn_music", "button": {},
                      "behaviours": [{"type": "UIBtnScaleEffect",
                                      "settings": {"_downScale": 0.5, "_downDuration": 0.04, "_upDuration": 0}}]}]}]})",
                                         "buttons", error))
        << error;
    SceneNode* music = SceneManager::ActiveScene().FindRoot("Top")->Find("btn_music");
    auto* set = music->GetComponent<UIBtnScaleEffect>();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->_downScale, 0.5f);
    EXPECT_EQ(set->_downDuration, 0.04f);
    EXPECT_EQ(set->_upDuration, 0.0f);

    ASSERT_TRUE(events->PressButton("Top/btn_music", kKey));
    RunFrames(1);
    EXPECT_EQ(music->LocalScale().x, 0.75f) << "halfway after one of two steps";
    RunFrames(1);
    EXPECT_EQ(music->LocalScale().x, 0.5f);
    events->ReleaseButton(kKey);
    EXPECT_EQ(music->LocalScale().x, 1.0f);

    // Where the scene says nothing, the defaults hold.
    EXPECT_EQ(effect->_downScale, 0.85f);
    EXPECT_EQ(effect->_downDuration, 0.2f);
    EXPECT_EQ(effect->_upDuration, 0.15f);
}

TEST_F(UIBtnScaleEffectTest, PressesAndReleasesInSteadyPlayDoNotAllocate) {
    if (!FrameTask::RecyclesFrames()) GTEST_SKIP() << "sanitizer builds give every task frame to the heap";
    auto cycle = [&] {
        Press();
        RunFrames(4);
        Release();
        RunFrames(10);
    };
    cycle();  // warms the task frames and the event system's lists
    testing::AllocationCounter allocations;
    for (int i = 0; i < 3; ++i) cycle();
    EXPECT_EQ(allocations.Count(), 0u);
}

}  // namespace
}  // namespace quorin
