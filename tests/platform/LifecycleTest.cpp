/*
 * Pins down when behaviour hooks run and in what order, while nodes are created, shown, hidden,
 * destroyed and shut down. Recorders append one "name:hook" entry per call to the fixture's
 * journal, and many tests compare the whole journal with a list, so an extra, missing or swapped
 * call fails. Entries from the setup are cleared first where only the later ones matter. Small
 * behaviours defined beside their tests change the tree from inside their own hooks, while a walk
 * over nodes or frame entries is still under way.
 */
#include <stdexcept>

#include "platform/runtime/Lifecycle.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "support/AllocationCounter.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::HookRecorder;
using testing::Journal;
using testing::WorldTest;

class LifecycleTest : public WorldTest {};

TEST_F(LifecycleTest, HooksArriveInTheirOrderAcrossFrames) {
    SceneNode* node = SceneNode::Create("Node");
    node->AddComponent<HookRecorder>(&journal, "a");
    EXPECT_EQ(journal, (Journal{"a:created", "a:enabled"})) << "created and enabled run at once";
    // Start is owed once and comes just before the first frame hook, so two frames give one start
    // and two frame entries.
    RunFrames(2);
    EXPECT_EQ(journal, (Journal{"a:created", "a:enabled", "a:start", "a:frame", "a:frame"}));
    journal.clear();
    DestroyImmediate(node);
    EXPECT_EQ(journal, (Journal{"a:disabled", "a:destroyed"}));
}

TEST_F(LifecycleTest, ActivationRunsHooksParentsFirstAndDeactivationChildrenFirst) {
    SceneNode* root = SceneNode::Create("Root");
    root->AddComponent<HookRecorder>(&journal, "root");
    SceneNode* left = SceneNode::Create("Left", root);
    left->AddComponent<HookRecorder>(&journal, "left");
    SceneNode* leaf = SceneNode::Create("Leaf", left);
    leaf->AddComponent<HookRecorder>(&journal, "leaf");
    SceneNode* right = SceneNode::Create("Right", root);
    right->AddComponent<HookRecorder>(&journal, "right");
    SceneNode* off = SceneNode::Create("Off", root);
    // Off is made inactive in its own right before its recorder is attached. Showing the root
    // again must not enable it, so no "off" entry may turn up in either walk below.
    off->SetActive(false);
    off->AddComponent<HookRecorder>(&journal, "off");
    journal.clear();

    root->SetActive(false);
    // The exact reverse of the activation order root, left, leaf, right: later siblings go first,
    // and a node goes only after its children.
    EXPECT_EQ(journal, (Journal{"right:disabled", "leaf:disabled", "left:disabled", "root:disabled"}));
    journal.clear();
    root->SetActive(true);
    EXPECT_EQ(journal, (Journal{"root:enabled", "left:enabled", "leaf:enabled", "right:enabled"}));
    journal.clear();
    root->SetActive(true);  // no change, no hooks
    left->SetActive(true);
    EXPECT_TRUE(journal.empty());
}

TEST_F(LifecycleTest, DisabledBehaviourGetsNoFrameHookAndStartWaitsForItsFirstEnable) {
    SceneNode* node = SceneNode::Create("Node");
    node->SetActive(false);
    HookRecorder* recorder = node->AddComponent<HookRecorder>(&journal, "a");
    RunFrames(2);
    EXPECT_EQ(journal, Journal{"a:created"});

    node->SetActive(true);
    recorder->SetEnabled(false);
    recorder->SetEnabled(false);
    // Enabled and disabled again before a frame came, the behaviour still owes its start; the
    // frame must pass over it rather than run the start now.
    RunFrames(1);
    EXPECT_EQ(journal, (Journal{"a:created", "a:enabled", "a:disabled"}));

    journal.clear();
    recorder->SetEnabled(true);
    RunFrames(1);
    EXPECT_EQ(journal, (Journal{"a:enabled", "a:start", "a:frame"}));
    EXPECT_EQ(recorder->frames, 1);
}

TEST_F(LifecycleTest, DestroyingANodeRunsEveryDisabledHookBeforeTheDestroyedHooks) {
    SceneNode* root = SceneNode::Create("Root");
    root->AddComponent<HookRecorder>(&journal, "root");
    SceneNode::Create("Child", root)->AddComponent<HookRecorder>(&journal, "child");
    journal.clear();
    Destroy(root);
    EXPECT_TRUE(journal.empty()) << "nothing happens before the end of the frame";
    // The destruction is still pending when the frame begins, so both nodes get their start and
    // frame hooks first. Then the subtree is gone through twice, children first each time: the
    // disabled hooks, then the destroyed hooks, so no node is destroyed while another still waits
    // to be disabled.
    RunFrames(1);
    EXPECT_EQ(journal, (Journal{"root:start", "child:start", "root:frame", "child:frame", "child:disabled",
                                "root:disabled", "child:destroyed", "root:destroyed"}));
}

// Destroys its sibling and adds a node while the deactivation walk passes over it.
class SiblingBreaker : public NodeBehaviour {
public:
    Handle<SceneNode> victim;
    Journal* journal = nullptr;

protected:
    void OnDisabled() override {
        journal->push_back("breaker:disabled");
        DestroyImmediate(victim.get());
        SceneNode::Create("Newcomer", Node()->Parent());
    }
};

TEST_F(LifecycleTest, AHookThatChangesTheTreeDoesNotBreakTheWalk) {
    SceneNode* root = SceneNode::Create("Root");
    SceneNode* first = SceneNode::Create("First", root);
    first->AddComponent<HookRecorder>(&journal, "first");
    // Added after First because deactivation starts at the last child: the walk reaches the
    // breaker while First is still ahead of it.
    SceneNode* breakerNode = SceneNode::Create("Breaker", root);
    auto* breaker = breakerNode->AddComponent<SiblingBreaker>();
    breaker->journal = &journal;
    breaker->victim = first;
    journal.clear();

    root->SetActive(false);
    // The victim was already due in the walk; destroying it mid-walk runs its own hooks once.
    EXPECT_EQ(journal, (Journal{"breaker:disabled", "first:disabled", "first:destroyed"}));
    EXPECT_EQ(root->ChildCount(), 2u);
    EXPECT_EQ(root->Child(1)->Name(), "Newcomer");
}

// Hides and shows another node from its frame hook, as a pool hands a key back out at once.
class Blinker : public NodeBehaviour {
public:
    Handle<SceneNode> target;

protected:
    void OnFrame() override {
        // Both switches happen while the frame stage is running, so a list that simply dropped and
        // re-added the target could skip its hook or hold it twice.
        target->SetActive(false);
        target->SetActive(true);
    }
};

TEST_F(LifecycleTest, ANodeHiddenAndShownDuringTheFrameStageKeepsItsFrameHook) {
    SceneNode* blinkerNode = SceneNode::Create("Blinker");
    Blinker* blinker = blinkerNode->AddComponent<Blinker>();
    HookRecorder* later = SceneNode::Create("Later")->AddComponent<HookRecorder>(&journal, "later");
    blinker->target = later->Node();
    RunFrames(3);
    EXPECT_EQ(later->frames, 3);
    EXPECT_EQ(Lifecycle::FrameListSize(), 2u) << "no duplicate entries";
}

class NoFrameWork : public NodeBehaviour {};

TEST_F(LifecycleTest, BehavioursWithoutFrameWorkLeaveTheFrameList) {
    SceneNode* node = SceneNode::Create("Node");
    for (int i = 0; i < 5; ++i) node->AddComponent<NoFrameWork>();
    node->AddComponent<HookRecorder>(&journal, "r");
    // The size is read only after frames have run; the test asks that idle behaviours be gone by
    // then, not that they were never listed.
    RunFrames(3);
    EXPECT_EQ(Lifecycle::FrameListSize(), 1u) << "only the recorder has per-frame work";
}

TEST_F(LifecycleTest, ShutdownRunsQuitHooksThenTakesTheWorldDown) {
    SceneNode* kept = SceneNode::Create("Kept");
    kept->AddComponent<HookRecorder>(&journal, "kept");
    // Puts the node among the kept roots, outside the active scene. Kept was created first, yet
    // its quit hook is expected second: the active scene comes before the kept one.
    kept->KeepAcrossSceneLoads();
    SceneNode::Create("Plain")->AddComponent<HookRecorder>(&journal, "plain");
    journal.clear();
    Runtime::Shutdown();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[0], "plain:quit");
    EXPECT_EQ(journal[1], "kept:quit");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "kept:destroyed"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "plain:destroyed"), 1);
    EXPECT_EQ(SceneManager::KeptScene().RootCount(), 0u);
}

// While its node is being destroyed, tries to save its child and to leave a new one behind.
class Rescuer : public NodeBehaviour {
public:
    Journal* journal = nullptr;

protected:
    void OnDisabled() override { Node()->Find("Child")->SetParent(nullptr); }
    // The new node hangs under one already on its way out, so it must live through its whole
    // cycle, created to destroyed, before the destruction ends.
    void OnDestroyed() override { SceneNode::Create("LateChild", Node())->AddComponent<HookRecorder>(journal, "late"); }
};

TEST_F(LifecycleTest, NothingEscapesASubtreeBeingDestroyed) {
    LogCapture log;
    SceneNode* root = SceneNode::Create("Root");
    root->AddComponent<Rescuer>()->journal = &journal;
    Handle<SceneNode> child(SceneNode::Create("Child", root));
    child->AddComponent<HookRecorder>(&journal, "child");
    journal.clear();

    DestroyImmediate(root);

    EXPECT_FALSE(child) << "the child goes with its parent";
    EXPECT_EQ(SceneManager::ActiveScene().RootCount(), 0u);
    EXPECT_EQ(journal, (Journal{"child:disabled", "child:destroyed", "late:created", "late:enabled", "late:disabled",
                                "late:destroyed"}));
    EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{"Cannot move node Child: it is being destroyed"});
}

class SelfDestructing : public NodeBehaviour {
protected:
    // Runs inside AddComponent or Instantiate, before the caller has the pointer, so both have to
    // notice the loss and return null.
    void OnCreated() override { DestroyImmediate(Node()); }
};

TEST_F(LifecycleTest, ACloneOrComponentDestroyedByItsOwnHookComesBackAbsent) {
    SceneNode* holder = SceneNode::Create("Holder");
    EXPECT_EQ(holder->AddComponent<SelfDestructing>(), nullptr);
    EXPECT_EQ(SceneManager::ActiveScene().RootCount(), 0u);

    SceneNode* prefab;
    {
        // An inert template: its own behaviours are never brought to life.
        Lifecycle::BuildScope build;
        prefab = SceneNode::Create("Prefab");
        prefab->AddComponent<SelfDestructing>();
        // Outside an abandoned scope the created hook would destroy the prefab at once, and there
        // would be nothing left to instantiate.
        build.Abandon();
    }
    EXPECT_EQ(Instantiate(*prefab), nullptr);
    EXPECT_EQ(SceneManager::ActiveScene().RootCount(), 1u) << "only the template is left";
}

// Ends itself (its whole node, or only itself) from one of its hooks and then finishes the
// hook using its own fields, as a missed key that removes itself and then logs would.
class SelfEnding : public NodeBehaviour {
public:
    enum class In { Enabled, Start, Frame };
    In in = In::Frame;
    bool wholeNode = true;
    testing::Journal* journal = nullptr;
    // Read after the object has been destroyed, so the storage has to last until the running hook
    // returns.
    std::string name = "key";

protected:
    void OnEnabled() override {
        if (in == In::Enabled) End();
    }
    void OnStart() override {
        if (in == In::Start) End();
    }
    void OnFrame() override {
        if (in == In::Frame) End();
    }

private:
    void End() {
        // Taken before the destruction, since it is what tells afterwards that the object no
        // longer counts as alive, though its code is still running.
        Handle<SelfEnding> self(this);
        if (wholeNode) {
            DestroyImmediate(Node());
        } else {
            DestroyImmediate(this);
        }
        journal->push_back(name + (self ? " still reachable" : " gone"));
    }
};

TEST_F(LifecycleTest, AHookThatEndsItsOwnNodeOrItselfFinishesSafely) {
    struct Case {
        const char* name;
        SelfEnding::In in;
        bool wholeNode;
    };
    const Case cases[] = {
        {"enabled, node", SelfEnding::In::Enabled, true},  {"enabled, behaviour", SelfEnding::In::Enabled, false},
        {"start, node", SelfEnding::In::Start, true},      {"start, behaviour", SelfEnding::In::Start, false},
        {"frame, node", SelfEnding::In::Frame, true},      {"frame, behaviour", SelfEnding::In::Frame, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        journal.clear();
        SceneNode* node = SceneNode::Create("Key");
        // On an active node the enabled hook would run inside AddComponent, before the fields
        // below are set, and the enabled cases would miss their moment.
        node->SetActive(false);
        auto* ending = node->AddComponent<SelfEnding>();
        ending->in = c.in;
        ending->wholeNode = c.wholeNode;
        ending->journal = &journal;
        Handle<SceneNode> nodeHandle(node);
        node->SetActive(true);
        // The second frame shows that an ended behaviour is not called again: the journal must
        // hold one entry only.
        RunFrames(2);
        EXPECT_EQ(journal, testing::Journal{"key gone"});
        EXPECT_EQ(static_cast<bool>(nodeHandle), !c.wholeNode);
    }
}

class BrokenStart : public NodeBehaviour {
protected:
    void OnStart() override { throw std::runtime_error("score label missing"); }
};

TEST_F(LifecycleTest, AThrowingHookIsLoggedAndTheFrameGoesOn) {
    LogCapture log;
    SceneNode::Create("Broken")->AddComponent<BrokenStart>();
    // Comes after the broken one, so its hooks run only if the exception is caught per hook and
    // not around the whole frame.
    HookRecorder* after = SceneNode::Create("After")->AddComponent<HookRecorder>(&journal, "after");
    RunFrames(2);
    EXPECT_EQ(after->frames, 2);
    // One line for two frames: a start that threw is not tried again.
    EXPECT_EQ(log.Lines(LogLevel::Error),
              std::vector<std::string>{"BrokenStart on Broken failed in OnStart: score label missing"});
}

TEST_F(LifecycleTest, SteadyActivationChurnDoesNotAllocate) {
    // The object pool hides and shows key nodes all game long.
    SceneNode* key = SceneNode::Create("Key");
    for (int i = 0; i < 3; ++i) SceneNode::Create("Part", key)->AddComponent<HookRecorder>();
    key->AddComponent<HookRecorder>();
    auto churn = [&] {
        for (int i = 0; i < 10; ++i) {
            key->SetActive(false);
            key->SetActive(true);
            RunFrames(1);
        }
    };
    // A first round lets the runtime's containers reach their working size; only the second,
    // identical round is measured.
    churn();
    testing::AllocationCounter counter;
    churn();
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
}  // namespace quorin
