/*
 * Drives the tutorial panel and the close button through simulated clicks and checks what follows:
 * events heard, effects sounding, panels detached and queued. A shared fixture prepares the sound
 * channels, a registered click clip and an event system, and two derived fixtures add the panel
 * under test. Clicks go from the event system to a button and on to the handler, which announces
 * an event or hands the panel to the pool. Hiding takes time, so those tests run frames before
 * they look at the pool.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/App.h"
#include "core/EventManager.h"
#include "panels/PanelManager.h"
#include "panels/PanelObjectPool.h"
#include "platform/assets/Asset.h"
#include "platform/audio/AudioChannel.h"
#include "platform/audio/MixFormat.h"
#include "platform/audio/SoundClip.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/scene/SceneData.h"
#include "platform/ui/Button.h"
#include "platform/ui/UIEventSystem.h"
#include "screens/BtnClose.h"
#include "screens/PanelTutorial.h"
#include "sound/SoundManager.h"
#include "support/LogPrinting.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Hears "TutorialCompleted" as the main scene does.
class TutorialListener : public NodeBehaviour {
public:
    // One entry per event heard, holding its argument count, so a single matcher checks both:
    // ElementsAre(0u) means heard once, with no arguments.
    std::vector<size_t> argumentCounts;
    void OnTutorialCompleted(const EventArgs& args) { argumentCounts.push_back(args.size()); }

protected:
    void OnEnabled() override {
        App::EventMgr()->AddListener("TutorialCompleted", {this, &TutorialListener::OnTutorialCompleted});
    }
    // Removal passes the same object and method pair that was added, which is what identifies the
    // listener.
    void OnDisabled() override {
        App::EventMgr()->RemoveListener("TutorialCompleted", {this, &TutorialListener::OnTutorialCompleted});
    }
};

// A world with sound channels that have a "click" to play, and an event system.
class ScreensWorldTest : public testing::WorldTest {
protected:
    // Belongs to its scene node. A test that destroys that node must not use this pointer
    // afterwards.
    UIEventSystem* events = nullptr;

    void SetUp() override {
        WorldTest::SetUp();
        // Without this there would be no effect channels for a click to sound on.
        App::SoundMgr()->Initialize();
        auto pcm = std::make_shared<PcmData>();
        pcm->samples.assign(static_cast<size_t>(60) * 800 * MixFormat::kChannels, 0.25f);  // one second
        App::SoundMgr()->AddAudioClip("click", AssetStore::Adopt(std::make_unique<SoundClip>("click", std::move(pcm))));
        events = SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
    }

    // Looks through the whole channel list, because an effect may land on any free channel. Music
    // is not counted.
    bool AnEffectSounds() {
        for (const Handle<AudioChannel>& channel : App::SoundMgr()->sfxSources) {
            if (channel->IsPlaying()) return true;
        }
        return false;
    }
    // Lets a later AnEffectSounds answer for a new click rather than for one still ringing.
    void SilenceEffects() {
        for (const Handle<AudioChannel>& channel : App::SoundMgr()->sfxSources) channel->Stop();
    }
};

// The tutorial panel as its template lays it out: both buttons bound to the panel's handler.
class PanelTutorialTest : public ScreensWorldTest {
protected:
    TutorialListener* listener = nullptr;

    void SetUp() override {
        ScreensWorldTest::SetUp();
        std::string error;
        // The path ".." leads from a button to its parent, the node that carries PanelTutorial.
        // Both buttons share one handler, so the handler has to find out for itself which of them
        // was clicked.
        ASSERT_TRUE(SceneData::BuildFromText(R"({"nodes": [{"name": "PanelTutorial",
            "behaviours": [{"type": "PanelTutorial"}],
            "children": [
              {"name": "btn_close", "button": {"onClick": [{"node": "..", "type": "PanelTutorial", "method": "OnBtnClick"}]}},
              {"name": "btn_next", "button": {"onClick": [{"node": "..", "type": "PanelTutorial", "method": "OnBtnClick"}]}}
            ]}]})",
                                             "tutorial", error))
            << error;
        listener = SceneNode::Create("Listener")->AddComponent<TutorialListener>();
    }
};

// The empty log also shows that the click found its clip and a free channel.
TEST_F(PanelTutorialTest, TheCloseButtonAnnouncesTheEndOfTheTutorialWithNoArguments) {
    LogCapture log;
    ASSERT_TRUE(events->ClickButton("PanelTutorial/btn_close"));
    EXPECT_THAT(listener->argumentCounts, ElementsAre(0u));
    EXPECT_TRUE(AnEffectSounds()) << "click";
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(PanelTutorialTest, AnyOtherButtonOnlyPlaysTheClick) {
    ASSERT_TRUE(events->ClickButton("PanelTutorial/btn_next"));
    EXPECT_THAT(listener->argumentCounts, IsEmpty());
    EXPECT_TRUE(AnEffectSounds());
}

// Calls the handler directly, which leaves out the selecting that a real click brings, so the test
// decides what the handler finds selected.
TEST_F(PanelTutorialTest, WithoutASelectedControlOrAnEventSystemOnlyTheClickPlays) {
    auto* tutorial = SceneManager::ActiveScene().FindRoot("PanelTutorial")->GetComponent<PanelTutorial>();
    ASSERT_NE(tutorial, nullptr);
    events->SetSelected(nullptr);
    tutorial->OnBtnClick();
    EXPECT_TRUE(AnEffectSounds());

    // The close button selected, then the event system gone.
    events->SetSelected(tutorial->Node()->Find("btn_close"));
    // Destroyed at once rather than at the end of a frame, so that Current() is already null on
    // the next line. The close button was selected beforehand, which leaves the absent event
    // system as the reason for the silence of the listener.
    DestroyImmediate(events->Node());
    ASSERT_EQ(UIEventSystem::Current(), nullptr);
    // No frame has run since the first call, so its one-second clip still sounds and would satisfy
    // the next check by itself.
    SilenceEffects();
    tutorial->OnBtnClick();
    EXPECT_TRUE(AnEffectSounds());
    EXPECT_THAT(listener->argumentCounts, IsEmpty());
}

class BtnCloseTest : public ScreensWorldTest {
protected:
    // Parent of the panels. Moving it lets a test tell a panel's local position from its world
    // position.
    SceneNode* layer = nullptr;
    void SetUp() override {
        ScreensWorldTest::SetUp();
        layer = SceneNode::Create("LayerTop");
    }
    // A panel built in place, never cloned by the panel pool, with a close button.
    SceneNode* MakePanel(const std::string& name) {
        SceneNode* panel = SceneNode::Create(name, layer);
        SceneNode* button = SceneNode::Create("btn_close", panel);
        // The Button has to come before BtnClose, which looks for it when it is added; the last
        // test shows the other order.
        button->AddComponent<Button>();
        button->AddComponent<BtnClose>();
        return panel;
    }
    // Counts the panels waiting under a name, with 0 for a name that has no pool yet. Using find
    // keeps the question from creating an entry.
    size_t Queued(std::string_view key) {
        auto& pools = App::panelPool()->panelPools;
        auto found = pools.find(key);
        return found == pools.end() ? 0 : found->second.Count();
    }
};

TEST_F(BtnCloseTest, AClickHidesAPanelThePoolNeverClonedAndQueuesItUnderItsName) {
    SceneNode* panel = MakePanel("PanelAssist");
    // With the layer at (100, 0, 0), the local (30, 40, 0) is (130, 40, 0) in the world. The panel
    // must keep that place when it loses its parent.
    panel->SetLocalPosition({30, 40, 0});
    layer->SetLocalPosition({100, 0, 0});
    EXPECT_FALSE(App::panelPool()->IsInPanelPool(panel));
    LogCapture log;

    ASSERT_TRUE(events->ClickButton("LayerTop/PanelAssist/btn_close"));
    EXPECT_EQ(panel->Parent(), nullptr) << "detached at once";
    EXPECT_EQ(panel->WorldPosition(), (Vec3{130, 40, 0})) << "where it was on screen";
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_FALSE(AnEffectSounds()) << "the close button plays nothing";

    // The panel is still active after 16 frames and inactive after 20, so the hide ends between
    // 0.27 s and 0.33 s.
    RunFrames(16);  // 0.27 s
    EXPECT_TRUE(panel->ActiveSelf());
    RunFrames(4);  // 0.33 s
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(Queued("PanelAssist"), 1u);
    EXPECT_TRUE(App::panelPool()->IsInPanelPool(panel));
    EXPECT_THAT(log.Entries(), IsEmpty());
}

// A clone must bind to its own button. A listener carried over from the original would show as a
// count of 2, or as the wrong panel leaving the layer.
TEST_F(BtnCloseTest, EachCloneListensToItsOwnButtonOnce) {
    SceneNode* original = MakePanel("PanelPrivacy");
    SceneNode* copy = Instantiate(*original, layer);
    ASSERT_NE(copy, nullptr);
    auto* copiedButton = copy->Find("btn_close")->GetComponent<Button>();
    EXPECT_EQ(copy->Find("btn_close")->GetComponent<BtnClose>()->btnClose.get(), copiedButton);
    EXPECT_EQ(copiedButton->onClick.ListenerCount(), 1u);
    EXPECT_EQ(original->Find("btn_close")->GetComponent<Button>()->onClick.ListenerCount(), 1u);

    copiedButton->Click();
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_EQ(original->Parent(), layer);
}

TEST_F(BtnCloseTest, ANodeWithoutAButtonAtCreationGetsNoListenerAndANodeWithoutParentHidesNothing) {
    SceneNode* panel = SceneNode::Create("PanelLate", layer);
    SceneNode* late = SceneNode::Create("btn_close", panel);
    auto* close = late->AddComponent<BtnClose>();
    EXPECT_FALSE(close->btnClose);
    // The button arrives after BtnClose has looked, so its click reaches nobody and the panel
    // stays in the layer.
    auto* button = late->AddComponent<Button>();
    button->Click();
    EXPECT_EQ(button->onClick.ListenerCount(), 0u);
    EXPECT_EQ(panel->Parent(), layer);

    LogCapture log;
    SceneNode* lone = SceneNode::Create("btn_close");
    lone->AddComponent<Button>();
    lone->AddComponent<BtnClose>();
    lone->GetComponent<Button>()->Click();
    // Half a second, longer than the 20 frames within which a hide is done in the first test, so a
    // late one would show.
    RunFrames(30);
    EXPECT_TRUE(lone->ActiveSelf());
    EXPECT_FALSE(App::panelPool()->IsInPanelPool(lone));
    EXPECT_THAT(log.Entries(), IsEmpty()) << "no hide was asked for";
}

}  // namespace
}  // namespace quorin
