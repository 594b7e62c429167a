/*
 * Drives pointer and key input against small scenes: hit testing, selection, press, release and
 * click, and listeners or handlers that throw, destroy nodes or change the listener list. SetUp
 * builds a canvas and an event system, and MakeButton adds buttons whose first listener writes a
 * click line to the journal. PressRecorder writes press and release lines to the same journal, so
 * comparing it checks order as well as count. Points are in canvas units, with the centre at 540,
 * 960. Refusals and failures are checked by return value and through LogCapture.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FadeGroup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/UIEventSystem.h"
#include "support/AllocationCounter.h"
#include "support/TestCanvas.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::AllocationCounter;
using testing::Journal;
using testing::WorldTest;

// Writes the pointer presses and releases it hears, as a press effect would react to them.
class PressRecorder : public NodeBehaviour, public PointerPressHandler {
public:
    PressRecorder() = default;
    PressRecorder(Journal* journal, std::string label) : journal_(journal), label_(std::move(label)) {}
    void OnPointerDown(const PointerEvent& event) override {
        // The cast drops the fraction and y is left out, so a press at 540, 400 reads "effect:down
        // 540".
        journal_->push_back(label_ + ":down " + std::to_string(static_cast<int>(event.position.x)));
    }
    void OnPointerUp(const PointerEvent& event) override {
        journal_->push_back(label_ + ":up " + std::to_string(static_cast<int>(event.position.x)));
    }

private:
    // Borrowed, so the journal must outlive the component. It stays null after the default
    // constructor, and both handlers write through it unchecked, so a recorder that is to hear
    // presses needs the two-argument constructor.
    Journal* journal_ = nullptr;
    std::string label_;
};

class UIEventSystemTest : public WorldTest {
protected:
    // Table tests also call this in mid-test to start a new scene. It replaces canvas and events,
    // and node pointers taken before such a call must not be used after it.
    void SetUp() override {
        WorldTest::SetUp();
        canvas = testing::CreateStretchedCanvas();
        events = SceneNode::Create("EventSystem")->AddComponent<UIEventSystem>();
    }

    // A button centred at a canvas point (the canvas root's pivot is the canvas centre).
    SceneNode* MakeButton(const std::string& name, Vec2 centre, Vec2 size, SceneNode* parent = nullptr) {
        SceneNode* node = SceneNode::Create(name, parent ? parent : canvas);
        auto* layout = node->AddComponent<RectLayout>();
        layout->SetSizeDelta(size);
        // Without a parent the centre is a canvas point and is shifted to the root's pivot: 300,
        // 300 becomes -240, -660. With a parent it is taken as an offset and passed on unchanged.
        layout->SetAnchoredPosition(parent ? centre : Vec2{centre.x - 540, centre.y - 960});
        // This listener is added first, so its line comes before anything that later listeners
        // write, and it counts as one in ListenerCount.
        node->AddComponent<Button>()->onClick.AddListener([this, node] { journal.push_back(node->Name() + ":click"); });
        return node;
    }
    // Turns a null result into a word, so that hits and misses can be compared as text in one
    // table.
    std::string HitName(Vec2 point) {
        Button* button = UIEventSystem::ButtonAt(point);
        return button ? button->Node()->Name() : "nothing";
    }

    SceneNode* canvas = nullptr;
    UIEventSystem* events = nullptr;
};

TEST_F(UIEventSystemTest, HitTestingPicksTheTopmostActiveInteractableButton) {
    struct Case {
        const char* what;
        std::function<void(SceneNode* below, SceneNode* above)> arrange;
        Vec2 point;
        const char* hit;
    };
    // The lower button covers 400 to 600 on both axes and the upper one 450 to 550. So 500, 500
    // lies in both, while 420, 500 lies in the lower one alone.
    const Case cases[] = {
        {"the later sibling is drawn on top", [](SceneNode*, SceneNode*) {}, {500, 500}, "above"},
        {"where only the lower one reaches", [](SceneNode*, SceneNode*) {}, {420, 500}, "below"},
        {"outside both", [](SceneNode*, SceneNode*) {}, {900, 900}, "nothing"},
        {"an inactive button is passed over",
         [](SceneNode*, SceneNode* above) { above->SetActive(false); },
         {500, 500},
         "below"},
        {"a button that is not interactable is passed over",
         [](SceneNode*, SceneNode* above) { above->GetComponent<Button>()->interactable = false; },
         {500, 500},
         "below"},
        {"a fade group that is not interactable hides its buttons from the pointer",
         [](SceneNode*, SceneNode* above) { above->AddComponent<FadeGroup>()->interactable = false; },
         {500, 500},
         "below"},
        {"a faded-out but interactable group still takes the pointer",
         [](SceneNode*, SceneNode* above) { above->AddComponent<FadeGroup>()->alpha = 0; },
         {500, 500},
         "above"},
        {"an inactive parent hides both",
         [](SceneNode* below, SceneNode*) { below->Parent()->SetActive(false); },
         {500, 500},
         "nothing"},
        {"a pointer-blocking image on top hides the buttons below",
         [](SceneNode* below, SceneNode*) {
             // Created after both buttons under the same parent, so it is the last sibling and is
             // drawn over them.
             SceneNode* panel = SceneNode::Create("PanelResult", below->Parent());
             panel->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
             panel->AddComponent<ImageView>()->SetBlocksPointer(true);
         },
         {500, 500},
         "nothing"},
        {"a decorative image on top lets the pointer through",
         [](SceneNode* below, SceneNode*) {
             SceneNode* glow = SceneNode::Create("glow", below->Parent());
             glow->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
             // Blocking is not switched on here, and that is the one difference from the panel
             // case above.
             glow->AddComponent<ImageView>();
         },
         {500, 500},
         "above"},
        {"a blocking image inside a button belongs to that button",
         [](SceneNode* below, SceneNode*) {
             SceneNode* face = SceneNode::Create("face", below);
             face->AddComponent<RectLayout>()->SetSizeDelta({400, 100});
             face->AddComponent<ImageView>()->SetBlocksPointer(true);
         },
         {500, 560},
         "below"},
        {"the same image under a button that is not interactable takes the press to nowhere",
         [](SceneNode* below, SceneNode*) {
             below->GetComponent<Button>()->interactable = false;
             SceneNode* face = SceneNode::Create("face", below);
             face->AddComponent<RectLayout>()->SetSizeDelta({400, 100});
             face->AddComponent<ImageView>()->SetBlocksPointer(true);
         },
         {500, 560},
         "nothing"},
    };
    for (const Case& c : cases) {
        // A row may hide nodes or add panels, so each row gets a new world, and the buttons are
        // built again before arrange changes them.
        Runtime::Reset();
        SetUp();
        SceneNode* layer = SceneNode::Create("Layer_mid", canvas);
        layer->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
        SceneNode* below = MakeButton("below", {500, 500}, {200, 200}, layer);
        // Replaces the position MakeButton set from its centre argument. The layer is centred at
        // 540, 960, so an offset of -40, -460 puts the button at 500, 500.
        below->GetComponent<RectLayout>()->SetAnchoredPosition({-40, -460});
        SceneNode* above = MakeButton("above", {0, 0}, {100, 100}, layer);
        // The same centre as the lower button at half its size; being created later puts this one
        // on top.
        above->GetComponent<RectLayout>()->SetAnchoredPosition({-40, -460});
        c.arrange(below, above);
        EXPECT_EQ(HitName(c.point), c.hit) << c.what;
    }
}

TEST_F(UIEventSystemTest, HitTestingFollowsRotationAndScaleOfTheButtonsAndTheirParents) {
    SceneNode* group = SceneNode::Create("group", canvas);
    group->AddComponent<RectLayout>();
    group->SetLocalScale({2, 2, 1});
    // Centred 2 x 50 units right of the canvas centre: canvas x 540..740, y 940..980.
    SceneNode* wide = MakeButton("wide", {50, 0}, {100, 20}, group);
    EXPECT_EQ(HitName({730, 960}), "wide");
    EXPECT_EQ(HitName({640, 990}), "nothing");
    wide->SetLocalRotation(90);  // now tall about its centre: x 620..660, y 860..1060
    // The turn swaps the answers: y 1040 lay outside the old range, which ended at 980, and x 730
    // lies outside the new one, which ends at 660.
    EXPECT_EQ(HitName({640, 1040}), "wide");
    EXPECT_EQ(HitName({730, 960}), "nothing");
}

TEST_F(UIEventSystemTest, AClickSelectsTheButtonBeforeItsListenersRun) {
    SceneNode* up = MakeButton("btn_up", {300, 300}, {100, 100});
    SceneNode* down = MakeButton("btn_down", {600, 300}, {100, 100});
    std::vector<std::string> seen;
    for (SceneNode* node : {up, down}) {
        // Reads the selection from inside the click. If the button were selected only after its
        // listeners, the first entry would be "none" and the others would lag one click behind.
        node->GetComponent<Button>()->onClick.AddListener([&seen] {
            SceneNode* selected = UIEventSystem::Current()->CurrentSelected();
            seen.push_back(selected ? selected->Name() : "none");
        });
    }
    EXPECT_EQ(events->CurrentSelected(), nullptr);
    EXPECT_TRUE(events->Click({300, 300}));
    EXPECT_TRUE(events->Click({610, 290}));
    EXPECT_TRUE(events->ClickButton("Canvas/btn_up"));
    EXPECT_EQ(seen, (std::vector<std::string>{"btn_up", "btn_down", "btn_up"}));
    EXPECT_EQ(events->CurrentSelected(), up);
    EXPECT_FALSE(events->Click({900, 1500}));
    EXPECT_EQ(events->CurrentSelected(), nullptr) << "a press on nothing clears the selection";
    DestroyImmediate(up);
    // Selected directly, without a press, so that only the destruction below can account for the
    // empty selection.
    events->SetSelected(down);
    DestroyImmediate(down);
    EXPECT_EQ(events->CurrentSelected(), nullptr) << "a destroyed control reads as absent";
}

TEST_F(UIEventSystemTest, PressAndReleaseReachTheHandlersOfThePressedButton) {
    SceneNode* button = MakeButton("btn_start", {540, 400}, {200, 100});
    button->AddComponent<PressRecorder>(&journal, "effect");
    // Sits on the same node as the enabled recorder. Its label is in none of the expected
    // journals, so a call to a disabled handler would show up as an extra line.
    button->AddComponent<PressRecorder>(&journal, "disabled")->SetEnabled(false);
    SceneNode* other = MakeButton("btn_other", {540, 800}, {200, 100});

    events->PointerDown({540, 400});
    EXPECT_EQ(events->CurrentSelected(), button) << "the press selects";
    // The pointer has moved, but 600, 420 is still inside the button, which spans x 440 to 640 and
    // y 350 to 450, so the release counts as a click.
    EXPECT_TRUE(events->PointerUp({600, 420}));
    EXPECT_EQ(journal, (Journal{"effect:down 540", "effect:up 600", "btn_start:click"}));

    journal.clear();
    events->PointerDown({540, 400});
    EXPECT_FALSE(events->PointerUp({540, 800})) << "released over another button: no click";
    EXPECT_EQ(journal, (Journal{"effect:down 540", "effect:up 540"})) << "the release goes to the pressed node";

    journal.clear();
    events->PointerDown({540, 800});
    events->PointerUp({540, 800});
    EXPECT_EQ(journal, (Journal{"btn_other:click"})) << "no handler there";
    EXPECT_EQ(events->CurrentSelected(), other);

    journal.clear();
    // The last argument tells the pointers apart. Each press is remembered under its own number,
    // so hiding the first button must not disturb the press held by pointer 2.
    events->PointerDown({540, 400}, 1);
    events->PointerDown({540, 800}, 2);
    button->SetActive(false);
    EXPECT_FALSE(events->PointerUp({540, 400}, 1)) << "a hidden button is not clicked";
    EXPECT_TRUE(events->PointerUp({540, 800}, 2));
    EXPECT_EQ(journal, (Journal{"effect:down 540", "btn_other:click"})) << "two fingers, one hidden handler";
    // Pointer 2's press was used up by the release above, so this one finds nothing to end.
    EXPECT_FALSE(events->PointerUp({540, 800}, 2)) << "a release without a press does nothing";
}

TEST_F(UIEventSystemTest, ClickingByPathRefusesWhatCannotBeClicked) {
    SceneNode* start = MakeButton("btn_start", {540, 400}, {200, 100});
    LogCapture log;
    EXPECT_TRUE(events->ClickButton("Canvas/btn_start"));
    EXPECT_FALSE(events->ClickButton("Canvas/btn_missing"));
    start->GetComponent<Button>()->interactable = false;
    EXPECT_FALSE(events->ClickButton("Canvas/btn_start"));
    // Made clickable again so that the next refusal can come only from the inactive canvas.
    start->GetComponent<Button>()->interactable = true;
    canvas->SetActive(false);
    EXPECT_FALSE(events->ClickButton("Canvas/btn_start"));
    EXPECT_EQ(journal, Journal{"btn_start:click"});
    // One warning for each refusal: the missing button, the one that is not interactable and the
    // one under an inactive canvas.
    EXPECT_EQ(log.Lines(LogLevel::Warning).size(), 3u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "No button to click at Canvas/btn_missing"));
}

// A key goes the way of a press: its handlers hear the press at the button's centre and the
// click comes at once, as the key goes down; the key's release only releases.
TEST_F(UIEventSystemTest, AKeyPressesAtTheButtonsCentreClicksAtOnceAndReleasesOnItsWayUp) {
    // Serves only to tell one key's press from another's; kKey + 1 below stands for a second key.
    constexpr int kKey = 0x20000;
    SceneNode* up = MakeButton("btn_up", {405, 170}, {200, 200});
    up->AddComponent<PressRecorder>(&journal, "effect");
    EXPECT_TRUE(events->PressButton("Canvas/btn_up", kKey));
    EXPECT_EQ(journal, (Journal{"effect:down 405", "btn_up:click"}));
    EXPECT_EQ(events->CurrentSelected(), up);

    journal.clear();
    events->ReleaseButton(kKey);
    // The first release has already ended the press, so the repeat must leave the journal as it
    // is.
    events->ReleaseButton(kKey);
    EXPECT_EQ(journal, (Journal{"effect:up 405"})) << "one release, and no second click";

    journal.clear();
    // The first call writes a press and a click. The second ends that press with a release line,
    // then presses and clicks again. The third uses another number, so it adds a press and a click
    // with no release, which leaves two presses open on one button.
    events->PressButton("Canvas/btn_up", kKey);
    events->PressButton("Canvas/btn_up", kKey);
    events->PressButton("Canvas/btn_up", kKey + 1);
    EXPECT_EQ(journal, (Journal{"effect:down 405", "btn_up:click", "effect:up 405", "effect:down 405", "btn_up:click",
                                "effect:down 405", "btn_up:click"}))
        << "a key pressed again ends its own press first; another key is a press of its own";

    journal.clear();
    // Released while the button still shows, so this gives the single release line. The release of
    // kKey comes after the button is hidden and adds none.
    events->ReleaseButton(kKey + 1);
    up->SetActive(false);
    events->ReleaseButton(kKey);
    EXPECT_EQ(journal, (Journal{"effect:up 405"})) << "a hidden button's handlers hear nothing";

    journal.clear();
    up->SetActive(true);
    // Does the whole press in one call and leaves nothing to release. The click comes before the
    // release line, as with a key; with a pointer the release line comes first.
    EXPECT_TRUE(events->ClickButton("Canvas/btn_up"));
    EXPECT_EQ(journal, (Journal{"effect:down 405", "btn_up:click", "effect:up 405"})) << "a scripted click";
}

// Keys reach only what the pointer could: something that takes the pointer over a button's
// centre (a panel, an ad over the game) hides the button from keys too.
TEST_F(UIEventSystemTest, AKeyDoesNotPressAButtonThatSomethingIsDrawnOver) {
    struct Case {
        const char* what;
        std::function<void(SceneNode* button)> arrange;
        bool pressed;
    };
    // Builds an arrange step that adds a centred image as a later sibling of the button. The inner
    // lambda copies size and blocks, because it is called after cover has returned.
    auto cover = [](Vec2 size, bool blocks) {
        return [size, blocks](SceneNode* button) {
            SceneNode* panel = SceneNode::Create("Panel", button->Parent());
            panel->AddComponent<RectLayout>()->SetSizeDelta(size);
            panel->AddComponent<ImageView>()->SetBlocksPointer(blocks);
        };
    };
    const Case cases[] = {
        {"nothing over it", [](SceneNode*) {}, true},
        {"a panel that blocks the pointer", cover({1080, 1920}, true), false},
        {"a decorative image lets the key through", cover({1080, 1920}, false), true},
        {"a blocking image clear of the button's centre", cover({100, 100}, true), true},
        {"another button over it",
         [](SceneNode* button) {
             SceneNode* other = SceneNode::Create("other", button->Parent());
             other->AddComponent<RectLayout>()->SetSizeDelta({1080, 1920});
             // It has no listener and still takes the pointer: being an interactable button over
             // the centre is enough.
             other->AddComponent<Button>();
         },
         false},
        {"a blocking image of its own face",
         [](SceneNode* button) {
             SceneNode* face = SceneNode::Create("face", button);
             face->AddComponent<RectLayout>()->SetSizeDelta({200, 200});
             face->AddComponent<ImageView>()->SetBlocksPointer(true);
         },
         true},
        {"a blocking panel inside a group that shuts the pointer out",
         [cover](SceneNode* button) {
             cover({1080, 1920}, true)(button);
             // The group goes on the panel itself, so the panel stops taking the pointer although
             // it still covers the button and its image is set to block.
             button->Parent()->Find("Panel")->AddComponent<FadeGroup>()->interactable = false;
         },
         true},
    };
    for (const Case& c : cases) {
        SetUp();  // a fresh world
        // The fixture lives through all the rows, so lines from the row before must go before this
        // one is compared.
        journal.clear();
        // The button sits 300 units left of the canvas's centre, clear of the small image there.
        SceneNode* button = MakeButton("btn_music", {240, 960}, {200, 200});
        c.arrange(button);
        LogCapture log;
        // Asks without pressing. The real press below must give the same answer, and a refused one
        // must also leave the journal empty.
        EXPECT_EQ(UIEventSystem::PressableButton("Canvas/btn_music") != nullptr, c.pressed) << c.what;
        EXPECT_EQ(events->PressButton("Canvas/btn_music", 0x20000), c.pressed) << c.what;
        EXPECT_EQ(journal, c.pressed ? Journal{"btn_music:click"} : Journal{}) << c.what;
        EXPECT_EQ(log.Contains(LogLevel::Warning,
                               "Button Canvas/btn_music cannot be clicked now: something is drawn over it"),
                  !c.pressed)
            << c.what;
    }
}

TEST_F(UIEventSystemTest, TheMostRecentlyEnabledEventSystemIsCurrent) {
    EXPECT_EQ(UIEventSystem::Current(), events);
    SceneNode* second = SceneNode::Create("EventSystem2");
    auto* newer = second->AddComponent<UIEventSystem>();
    EXPECT_EQ(UIEventSystem::Current(), newer);
    // Switching off the node takes the system out just as disabling the component does further
    // down. The earlier system then becomes current again without being enabled anew.
    second->SetActive(false);
    EXPECT_EQ(UIEventSystem::Current(), events);
    events->SetEnabled(false);
    EXPECT_EQ(UIEventSystem::Current(), nullptr) << "no event handling in place";
}

TEST_F(UIEventSystemTest, AListenerMayDestroyItsOwnButtonOrRemoveOthersMidClick) {
    SceneNode* close = MakeButton("btn_close", {540, 400}, {200, 100});
    Button* button = close->GetComponent<Button>();
    int later = 0;
    // Declared ahead of both listeners because the first one captures it by reference. The number
    // it removes is known only once the second listener has been added, and it is read when the
    // click runs.
    int removedId = 0;
    button->onClick.AddListener([&] { button->onClick.RemoveListener(removedId); });
    removedId = button->onClick.AddListener([&] { ++later; });
    EXPECT_TRUE(events->Click({540, 400}));
    EXPECT_EQ(later, 0) << "removed during the click, before its turn";
    // The two left are the journal listener from MakeButton and the one that does the removing.
    EXPECT_EQ(button->onClick.ListenerCount(), 2u);

    // Added ahead of the counting listener on purpose: the node is destroyed while that one is
    // still waiting for its turn.
    button->onClick.AddListener([close] { DestroyImmediate(close); });
    button->onClick.AddListener([&] { ++later; });
    EXPECT_TRUE(events->Click({540, 400}));
    EXPECT_EQ(later, 0) << "the button went with its node; the rest of its click does not run";
    // After the click both close and button point to destroyed objects, so the check asks by
    // position instead of using them.
    EXPECT_EQ(UIEventSystem::ButtonAt({540, 400}), nullptr);
}

TEST_F(UIEventSystemTest, AListenerMayAddListenersWhileItRuns) {
    SceneNode* start = MakeButton("btn_start", {540, 400}, {200, 100});
    Button* button = start->GetComponent<Button>();
    int added = 0;
    int* addedCount = &added;
    // Two pointers: small enough to live inside the listener's own storage, which must not
    // move while it runs even though the list grows under it.
    button->onClick.AddListener([button, addedCount] {
        for (int i = 0; i < 16; ++i) button->onClick.AddListener([addedCount] { ++*addedCount; });
        button->onClick.AddListener([addedCount] { *addedCount += 100; });
    });
    EXPECT_TRUE(events->Click({540, 400}));
    EXPECT_EQ(added, 0) << "listeners added during a click wait for the next";
    // One journal listener, the one that adds, its 16 counters and the one worth 100 make 19.
    EXPECT_EQ(button->onClick.ListenerCount(), 19u);
    EXPECT_TRUE(events->Click({540, 400}));
    // The second click runs the 16 counters and the one worth 100, which gives 116. The 17
    // listeners added during this click do not count yet.
    EXPECT_EQ(added, 116);
}

TEST_F(UIEventSystemTest, AFailingListenerIsLoggedAndTheOthersStillRun) {
    SceneNode* button = MakeButton("btn_ads", {540, 400}, {200, 100});
    // Stands between the journal listener and the "after" listener, so the journal shows that
    // neither the ones before nor the ones after are lost.
    button->GetComponent<Button>()->onClick.AddListener([] { throw std::runtime_error("no ad provider"); });
    button->GetComponent<Button>()->onClick.AddListener([this] { journal.push_back("after"); });
    LogCapture log;
    EXPECT_TRUE(events->Click({540, 400}));
    EXPECT_EQ(journal, (Journal{"btn_ads:click", "after"}));
    EXPECT_EQ(log.Lines(LogLevel::Error),
              std::vector<std::string>{"Button btn_ads failed in a click listener: no ad provider"});
}

// Takes its own button away when pressed, then fails, as a careless handler might.
class SelfDestroyingPress : public NodeBehaviour, public PointerPressHandler {
public:
    void OnPointerDown(const PointerEvent&) override {
        // This component goes with its node, so nothing after this call may touch a member; the
        // throw uses only a literal.
        DestroyImmediate(Node());
        throw std::runtime_error("gone");
    }
    void OnPointerUp(const PointerEvent&) override {}
};

TEST_F(UIEventSystemTest, APressHandlerMayDestroyItsButtonAndFail) {
    SceneNode* button = MakeButton("btn_tip", {540, 400}, {200, 100});
    button->AddComponent<SelfDestroyingPress>();
    // Taken before the press, because the raw pointer cannot tell afterwards whether the node
    // still exists, while the handle then reads as false.
    Handle<SceneNode> alive(button);
    LogCapture log;
    events->PointerDown({540, 400});
    EXPECT_FALSE(alive);
    EXPECT_EQ(log.Lines(LogLevel::Error),
              std::vector<std::string>{"SelfDestroyingPress failed in OnPointerDown: gone"});
    // The press was on a button that no longer exists, so the release must find neither a click to
    // make nor a node to notify.
    EXPECT_FALSE(events->PointerUp({540, 400}));
    EXPECT_EQ(events->CurrentSelected(), nullptr);
    EXPECT_TRUE(journal.empty());
}

TEST_F(UIEventSystemTest, AKeyPressWhoseHandlerDestroysTheButtonClicksNothing) {
    SceneNode* button = MakeButton("btn_tip", {540, 400}, {200, 100});
    button->AddComponent<SelfDestroyingPress>();
    LogCapture log;
    // A key normally clicks right after the press handlers have run. Here the button is gone by
    // then, so the call reports false and the journal listener never runs.
    EXPECT_FALSE(events->PressButton("Canvas/btn_tip", 0x20000));
    // Releasing a key whose button was destroyed must pass quietly; the exact error list below
    // would show a second line.
    events->ReleaseButton(0x20000);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(log.Lines(LogLevel::Error),
              std::vector<std::string>{"SelfDestroyingPress failed in OnPointerDown: gone"});
}

TEST_F(UIEventSystemTest, ListenersOnADestroyedBehaviourAreSkipped) {
    SceneNode* button = MakeButton("btn_close", {540, 400}, {200, 100});
    struct PanelCloser : NodeBehaviour {
        int clicks = 0;
        void OnBtnClick() { ++clicks; }
    };
    // Kept on a node apart from the button, so that it can be destroyed while the button stays
    // clickable.
    auto* closer = SceneNode::Create("Panel")->AddComponent<PanelCloser>();
    // Bound as an object and a member function, not as a lambda over a raw pointer, so the list
    // can tell that the behaviour is gone and skip the call.
    button->GetComponent<Button>()->onClick.AddListener(closer, &PanelCloser::OnBtnClick);
    events->Click({540, 400});
    EXPECT_EQ(closer->clicks, 1);
    DestroyImmediate(closer->Node());
    EXPECT_TRUE(events->Click({540, 400}));
    // The button's own listener ran at both clicks, so only the destroyed behaviour's entry was
    // passed over. The closer can no longer be asked, as it went with its node.
    EXPECT_EQ(journal, (Journal{"btn_close:click", "btn_close:click"}));
}

TEST_F(UIEventSystemTest, PressesAndClicksInSteadyPlayAllocateNothing) {
    SceneNode* left = MakeButton("btn_left", {300, 300}, {200, 200});
    left->AddComponent<PressRecorder>(&journal, "effect");
    // Room for more than the 30 lines written below, so the journal itself does not grow while
    // allocations are counted; clear keeps that room.
    journal.reserve(64);
    events->Click({300, 300});  // first use sizes the reused buffers
    journal.clear();
    // Created only after the warm-up click, so first-time growth is left out of the count.
    AllocationCounter allocations;
    for (int i = 0; i < 5; ++i) events->Click({300, 300});
    for (int i = 0; i < 5; ++i) {
        events->PressButton("Canvas/btn_left", 0x20000);
        events->ReleaseButton(0x20000);
    }
    // Each of the 5 clicks and 5 key presses writes a press, a click and a release line: 10 times
    // 3. The longest line, "effect:down 300", has 15 characters, so a longer label or button name
    // could make the strings allocate and fail the check below.
    EXPECT_EQ(journal.size(), 30u);
    EXPECT_EQ(allocations.Count(), 0u) << "the journal's short lines fit in their strings";
}

}  // namespace
}  // namespace quorin
