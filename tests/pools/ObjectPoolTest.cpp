/*
 * Holds the object pool to its contract: a template's name is the key to a queue of hidden clones,
 * and nodes go round from the queue into play and back. Initialize has to create the key first;
 * GetObject then takes the front of the queue, or clones the template when the queue is dry, and
 * ReturnObject appends the node again, hidden and with its placement reset. The later tests
 * disturb that cycle with missing keys, hooks that destroy nodes mid-call, scene loads, clearing
 * and the end of the pool itself. The last one checks that the steady cycle does not allocate.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/App.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "pools/ObjectPool.h"
#include "support/AllocationCounter.h"
#include "support/LogPrinting.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using ::testing::ElementsAre;
using testing::HookRecorder;
using ::testing::IsEmpty;
using testing::WorldTest;

constexpr const char* kNoPoolForTemplate = "对象池已满或未找到对应预制体: ";
// The text that follows is the key, not the node's own name: a node called Stray(Clone) is
// reported as Stray.
constexpr const char* kNoPoolForReturn = "无法找到对象池，无法返回对象：";

using testing::Warning;

void ExpectPlacement(const SceneNode& node, Vec3 position, float rotation, Vec3 scale) {
    EXPECT_EQ(node.LocalPosition(), position) << node.Name();
    EXPECT_EQ(node.LocalRotation(), rotation) << node.Name();
    EXPECT_EQ(node.LocalScale(), scale) << node.Name();
}

class ObjectPoolTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        pool = ObjectPool::Instance().get();
        // Templates sit under a moved and scaled holder, so a clone that kept its world
        // placement when moved under the pool would show it.
        templates = SceneNode::Create("Templates");
        templates->SetLocalPosition({300, 200, 0});
        templates->SetLocalScale({0.5f, 0.5f, 1});
        keyTemplate = MakeTemplate("KeyPrefab");
    }

    // A falling key as the UI archive gives it: a behaviour, a face and a glow.
    SceneNode* MakeTemplate(const std::string& name) {
        SceneNode* made = SceneNode::Create(name, templates);
        made->AddComponent<HookRecorder>();
        SceneNode::Create("face", made);
        SceneNode::Create("glow", made);
        // In the world this is (302.5, 196.5, 0), from 300 + 0.5 * 5 and 200 - 0.5 * 7, well away
        // from the local values a clone is expected to carry.
        made->SetLocalPosition({5, -7, 0});
        made->SetLocalRotation(30);
        made->SetLocalScale({2, 3, 1});
        return made;
    }

    // Gives 0 both for a missing key and for an empty queue, so tests that must tell them apart
    // also ask IsInitialized.
    size_t Queued(const std::string& key) const {
        auto found = pool->poolDictionary.find(key);
        return found == pool->poolDictionary.end() ? 0 : found->second.Count();
    }
    // Lists the queue from front to back without taking anything out, so the result is the order
    // in which GetObject will hand the nodes out. The key must exist, as at() throws for an
    // unknown one.
    std::vector<SceneNode*> QueuedNodes(const std::string& key) const {
        std::vector<SceneNode*> nodes;
        const NodeQueue& queue = pool->poolDictionary.at(key);
        for (size_t i = 0; i < queue.Count(); ++i) nodes.push_back(queue.At(i).get());
        return nodes;
    }

    // A plain pointer, good while the pool's node lives. A test that resets the world or destroys
    // the pool must work with pointers of its own from then on.
    ObjectPool* pool = nullptr;
    // Read by EndsItsNodeWhenHidden, also while the world is taken down after the test.
    bool endWhenHidden = false;
    SceneNode* templates = nullptr;
    SceneNode* keyTemplate = nullptr;
};

TEST_F(ObjectPoolTest, TheRegistryHoldsThePoolOnItsOwnRoot) {
    EXPECT_EQ(App::objectPool().get(), pool);
    EXPECT_EQ(pool->Node()->Name(), "ObjectPool");
    EXPECT_EQ(pool->Node()->Parent(), nullptr);
    EXPECT_THAT(pool->poolDictionary, IsEmpty());
}

TEST_F(ObjectPoolTest, InitializeQueuesInactiveClonesNamedAfterTheTemplate) {
    LogCapture log;
    pool->Initialize(keyTemplate, 3);

    EXPECT_TRUE(pool->IsInitialized(keyTemplate));
    std::vector<SceneNode*> idle = QueuedNodes("KeyPrefab");
    ASSERT_EQ(idle.size(), 3u);
    for (SceneNode* node : idle) {
        EXPECT_NE(node, keyTemplate);
        EXPECT_EQ(node->Name(), "KeyPrefab");
        EXPECT_FALSE(node->ActiveSelf());
        EXPECT_EQ(node->Parent(), pool->Node());
        // Local values carried over unchanged, not recomputed for the new parent.
        ExpectPlacement(*node, {5, -7, 0}, 30, {2, 3, 1});
        EXPECT_NE(node->Find("face"), nullptr);
        EXPECT_NE(node->Find("glow"), nullptr);
        EXPECT_NE(node->GetComponent<HookRecorder>(), nullptr);
    }
    EXPECT_EQ(pool->Node()->ChildCount(), 3u);
    // The template itself stays out of the pool: it is neither hidden nor moved, and the queue
    // holds copies alone.
    EXPECT_TRUE(keyTemplate->ActiveSelf());
    EXPECT_EQ(keyTemplate->Parent(), templates);
    EXPECT_THAT(log.Entries(), IsEmpty());
}

// The first call for a name decides, whatever its size. With {2, 5} the second call finds the key
// and leaves the 2 clones alone, and with {0, 4} the empty queue already counts as a pool, so the
// 4 are not made.
TEST_F(ObjectPoolTest, InitializeMakesThePoolOnceWhateverTheSizes) {
    struct Case {
        const char* label;
        std::vector<int> sizes;
        size_t queued;
    };
    const Case cases[] = {
        {"one call", {4}, 4},
        {"a larger second size adds nothing", {2, 5}, 2},
        {"a smaller second size takes nothing", {3, 1}, 3},
        {"zero makes an empty pool", {0}, 0},
        {"a negative size makes an empty pool", {-3}, 0},
        {"a size after zero adds nothing", {0, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Keys last from case to case, so without this the first Initialize of the next case would
        // be ignored. The immediate form also removes the old clones before the children are
        // counted.
        pool->ClearPoolImmediate();
        for (int size : c.sizes) pool->Initialize(keyTemplate, size);
        EXPECT_TRUE(pool->IsInitialized(keyTemplate));
        EXPECT_EQ(Queued("KeyPrefab"), c.queued);
        EXPECT_EQ(pool->Node()->ChildCount(), c.queued);
    }
}

TEST_F(ObjectPoolTest, GetObjectHandsOutTheOldestIdleNodeActiveAndLeavesItUnderThePool) {
    pool->Initialize(keyTemplate, 3);
    const std::vector<SceneNode*> idle = QueuedNodes("KeyPrefab");

    for (size_t i = 0; i < idle.size(); ++i) {
        SceneNode* node = pool->GetObject(keyTemplate);
        EXPECT_EQ(node, idle[i]);
        EXPECT_TRUE(node->ActiveSelf());
        EXPECT_EQ(node->Parent(), pool->Node());
        // With three idle nodes the queue goes 2, 1, 0 as they are handed out, while the pool's
        // child count stays at 3.
        EXPECT_EQ(Queued("KeyPrefab"), idle.size() - i - 1);
    }
    EXPECT_EQ(pool->Node()->ChildCount(), 3u) << "a dry queue made nothing yet";
}

TEST_F(ObjectPoolTest, DryQueueGivesAFreshCloneThatKeepsTheTemplatesActiveFlag) {
    for (bool templateActive : {true, false}) {
        SCOPED_TRACE(templateActive ? "active template" : "inactive template");
        pool->ClearPoolImmediate();
        keyTemplate->SetActive(templateActive);
        // Size zero creates the key without clones, so GetObject finds a pool with a dry queue and
        // clones the template, where a missing key would have given null and a warning.
        pool->Initialize(keyTemplate, 0);
        LogCapture log;

        SceneNode* first = pool->GetObject(keyTemplate);
        SceneNode* second = pool->GetObject(keyTemplate);

        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        for (SceneNode* clone : {first, second}) {
            EXPECT_NE(clone, keyTemplate);
            EXPECT_EQ(clone->Name(), "KeyPrefab");
            EXPECT_EQ(clone->Parent(), pool->Node());
            // Unlike a node from the queue, which is switched on when handed out, a fresh clone is
            // left as the template is, so an inactive template gives inactive nodes.
            EXPECT_EQ(clone->ActiveSelf(), templateActive);
            ExpectPlacement(*clone, {5, -7, 0}, 30, {2, 3, 1});
        }
        EXPECT_EQ(Queued("KeyPrefab"), 0u);
        EXPECT_THAT(log.Entries(), IsEmpty());
        // Both clones are in play, where clearing the pool does not reach them; they would stay
        // under its node into the next case.
        DestroyImmediate(first);
        DestroyImmediate(second);
    }
}

TEST_F(ObjectPoolTest, GetObjectForATemplateWithoutAPoolWarnsAndMakesNothing) {
    pool->Initialize(keyTemplate, 2);
    SceneNode* numbers = MakeTemplate("Numbers");
    // Taken after the new template is made, so a clone created and left behind by the failed call
    // would raise the count.
    const uint32_t liveBefore = ObjectTable::LiveCount();
    LogCapture log;

    EXPECT_EQ(pool->GetObject(numbers), nullptr);

    EXPECT_THAT(log.Entries(), ElementsAre(Warning(std::string(kNoPoolForTemplate) + "Numbers")));
    EXPECT_EQ(ObjectTable::LiveCount(), liveBefore);
    EXPECT_FALSE(pool->IsInitialized(numbers));
    EXPECT_EQ(Queued("KeyPrefab"), 2u);
}

TEST_F(ObjectPoolTest, AbsentTemplatesAndNodesAreIgnoredSilently) {
    pool->Initialize(keyTemplate, 1);
    SceneNode* gone = MakeTemplate("Gone");
    // Leaves a key named Gone with an idle clone in the pool. The calls below must therefore stop
    // at the dead handle itself, not for lack of a pool.
    pool->Initialize(gone, 1);
    const Handle<SceneNode> destroyed(gone);
    DestroyImmediate(gone);
    const uint32_t liveBefore = ObjectTable::LiveCount();
    LogCapture log;

    // Covers a handle that never had a node and one whose node is gone; the two have to behave
    // alike in all four calls.
    for (Handle<SceneNode> absent : {Handle<SceneNode>(), destroyed}) {
        pool->Initialize(absent, 3);
        EXPECT_FALSE(pool->IsInitialized(absent));
        EXPECT_EQ(pool->GetObject(absent), nullptr);
        pool->ReturnObject(absent);
    }

    EXPECT_THAT(log.Entries(), IsEmpty());
    EXPECT_EQ(ObjectTable::LiveCount(), liveBefore);
    EXPECT_EQ(Queued("KeyPrefab"), 1u);
}

TEST_F(ObjectPoolTest, AReturnedNodeComesBackInactiveUnderThePoolWithItsPlacementReset) {
    pool->Initialize(keyTemplate, 1);
    SceneNode* strip = SceneNode::Create("keyParent");
    strip->SetLocalPosition({40, 900, 0});
    SceneNode* key = pool->GetObject(keyTemplate);
    key->SetParent(strip, false);
    // These values differ both from the template's and from the neutral ones, so a placement left
    // alone or copied from the template would be noticed.
    key->SetLocalPosition({12, -340, 3});
    key->SetLocalRotation(-75);
    key->SetLocalScale({1.4f, 0.6f, 2});
    LogCapture log;

    pool->ReturnObject(key);

    EXPECT_FALSE(key->ActiveSelf());
    EXPECT_EQ(key->Parent(), pool->Node());
    EXPECT_EQ(strip->ChildCount(), 0u);
    // The reset goes to zero position, zero rotation and unit scale, not to the template's
    // placement. A reused node therefore comes out neutral, while a first-time clone has the
    // template's values, and users must place what they get.
    ExpectPlacement(*key, {0, 0, 0}, 0, {1, 1, 1});
    EXPECT_THAT(QueuedNodes("KeyPrefab"), ElementsAre(key));
    EXPECT_THAT(log.Entries(), IsEmpty());
    EXPECT_EQ(pool->GetObject(keyTemplate), key);
}

TEST_F(ObjectPoolTest, ReturnedNodesComeOutInTheOrderTheyWentIn) {
    pool->Initialize(keyTemplate, 0);
    std::vector<SceneNode*> handedOut;
    // The empty queue makes 20 separate clones, and the indices in the order below refer to this
    // list.
    for (int i = 0; i < 20; ++i) handedOut.push_back(pool->GetObject(keyTemplate));

    // Back in another order, with some taken out again on the way: the queue wraps around
    // and grows while wrapped.
    const std::vector<int> order = {7, 3, 19, 0, 11, 5, 14, 1, 2, 4, 6, 8, 9, 10, 12, 13, 15, 16, 17, 18};
    std::vector<SceneNode*> expected;
    size_t next = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        pool->ReturnObject(handedOut[order[i]]);
        expected.push_back(handedOut[order[i]]);
        // After every third return the front node is taken out and put back at the end. Returning
        // 7, 3, 19 and then cycling once leaves 3, 19, 7 in the queue, while expected holds 7, 3,
        // 19, 7 with next at 1.
        if (i % 3 == 2) {
            EXPECT_EQ(pool->GetObject(keyTemplate), expected[next]) << "taken out after return " << i;
            pool->ReturnObject(expected[next]);
            expected.push_back(expected[next]);
            ++next;
        }
    }
    // Six such cycles occur, at i = 2, 5, 8, 11, 14 and 17, so expected has 26 entries, the first
    // 6 are spent and 20 remain.
    std::vector<SceneNode*> rest(expected.begin() + static_cast<std::ptrdiff_t>(next), expected.end());
    EXPECT_EQ(QueuedNodes("KeyPrefab"), rest);
    for (SceneNode* node : rest) EXPECT_EQ(pool->GetObject(keyTemplate), node);
}

TEST_F(ObjectPoolTest, AReturnedCloneGoesToThePoolOfTheNameWithoutItsCloneText) {
    SceneNode* numbers = MakeTemplate("Numbers");
    struct Case {
        const char* name;
        SceneNode* owner;
    };
    // The clone text is removed wherever it stands and as often as it occurs: at the end, doubled,
    // in the middle or in front. What is left has to equal a key.
    const Case cases[] = {
        {"KeyPrefab(Clone)", keyTemplate},
        {"KeyPrefab(Clone)(Clone)", keyTemplate},
        {"Num(Clone)bers", numbers},
        {"(Clone)Numbers(Clone)", numbers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pool->ClearPoolImmediate();
        pool->Initialize(keyTemplate, 0);
        pool->Initialize(numbers, 0);
        SceneNode* plainClone = Instantiate(*c.owner);
        plainClone->SetName(c.name);
        LogCapture log;

        pool->ReturnObject(plainClone);

        EXPECT_THAT(log.Entries(), IsEmpty());
        EXPECT_THAT(QueuedNodes(c.owner->Name()), ElementsAre(plainClone));
        EXPECT_EQ(plainClone->Name(), c.owner->Name()) << "idle nodes carry their key as their name";
        EXPECT_EQ(pool->GetObject(c.owner), plainClone);
        // The node was handed out again just above, so the clearing at the start of the next case
        // would not take it away.
        DestroyImmediate(plainClone);
    }
}

TEST_F(ObjectPoolTest, ANodeWithoutAPoolIsWarnedAboutAndDestroyedAtTheEndOfTheFrame) {
    pool->Initialize(keyTemplate, 0);
    struct Case {
        const char* name;
        const char* key;
    };
    // The last case begins with the name of an existing pool yet has none of its own, so a match
    // on the beginning of the name would wrongly queue it.
    const Case cases[] = {{"Stray", "Stray"}, {"Stray(Clone)", "Stray"}, {"KeyPrefab2", "KeyPrefab2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneNode* strip = SceneNode::Create("keyParent");
        // A handle, because it can still be asked after the node is gone; a plain pointer would
        // dangle after the frame is run.
        Handle<SceneNode> stray = SceneNode::Create(c.name, strip);
        stray->SetLocalPosition({1, 2, 3});
        LogCapture log;

        pool->ReturnObject(stray);

        EXPECT_THAT(log.Entries(), ElementsAre(Warning(std::string(kNoPoolForReturn) + c.key)));
        ASSERT_TRUE(stray) << "destroyed at the end of the frame, not at once";
        EXPECT_TRUE(stray->IsDestroyQueued());
        EXPECT_FALSE(stray->ActiveSelf());
        EXPECT_EQ(stray->Parent(), pool->Node());
        EXPECT_EQ(Queued("KeyPrefab"), 0u);
        RunFrames(1);
        EXPECT_FALSE(stray);
    }
}

TEST_F(ObjectPoolTest, ANodeReturnedTwiceIsQueuedOnce) {
    pool->Initialize(keyTemplate, 2);
    SceneNode* first = pool->GetObject(keyTemplate);
    pool->ReturnObject(first);
    pool->ReturnObject(first);

    std::vector<SceneNode*> queued = QueuedNodes("KeyPrefab");
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1], first);
    // The queue is now the untouched clone followed by first, so a and b use it up and c is a
    // fresh clone. Had first been queued twice, b and c would be the same node.
    SceneNode* a = pool->GetObject(keyTemplate);
    SceneNode* b = pool->GetObject(keyTemplate);
    SceneNode* c = pool->GetObject(keyTemplate);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c) << "one node handed out to two users";
    EXPECT_NE(a, c);
}

// A node whose own behaviour takes it out of the game when it is hidden, once armed.
class EndsItsNodeWhenHidden : public NodeBehaviour {
public:
    // Borrows the flag, which has to outlive the behaviour. Clones look at the same flag as their
    // template, so a test can arm or disarm them all in one place.
    explicit EndsItsNodeWhenHidden(const bool* armed) : armed_(armed) {}

protected:
    void OnDisabled() override {
        if (*armed_) DestroyImmediate(Node());
    }

private:
    const bool* armed_;
};

// Hiding a node runs its hooks, and those may end it on the spot; the pool must neither touch
// it afterwards nor keep it.
TEST_F(ObjectPoolTest, ANodeThatEndsItselfWhenHiddenIsNotKept) {
    SceneNode* fragile = SceneNode::Create("Fragile", templates);
    fragile->AddComponent<EndsItsNodeWhenHidden>(&endWhenHidden);

    // Armed just around the call under test. Left on, it would also end nodes that the test itself
    // hides or that teardown disables later.
    endWhenHidden = true;
    pool->Initialize(fragile, 3);
    endWhenHidden = false;
    // The key exists although none of its three clones survived, so the GetObject below clones the
    // template again, this time with the flag off, and gets a living node.
    EXPECT_TRUE(pool->IsInitialized(fragile));
    EXPECT_EQ(Queued("Fragile"), 0u);
    EXPECT_EQ(pool->Node()->ChildCount(), 0u);

    SceneNode* strip = SceneNode::Create("keyParent");
    Handle<SceneNode> inPlay = pool->GetObject(fragile);
    ASSERT_TRUE(inPlay);
    inPlay->SetParent(strip, false);
    LogCapture log;
    endWhenHidden = true;
    pool->ReturnObject(inPlay);
    endWhenHidden = false;

    EXPECT_FALSE(inPlay);
    EXPECT_EQ(Queued("Fragile"), 0u);
    EXPECT_EQ(strip->ChildCount(), 0u);
    EXPECT_THAT(log.Entries(), IsEmpty());

    // Under a hidden pool node a fresh clone is hidden as it moves in, and may end there.
    pool->Node()->SetActive(false);
    // Hiding the pool's node has cleared its keys, so this one must be made again. Without it
    // GetObject would also give null, but for want of a pool, and the fresh clone's path would go
    // untested.
    pool->Initialize(fragile, 0);
    endWhenHidden = true;
    EXPECT_EQ(pool->GetObject(fragile), nullptr);
    endWhenHidden = false;
    EXPECT_EQ(pool->Node()->ChildCount(), 0u);
}

// A key that hands itself back when it goes, as a key does when its strip is taken down.
class ReturnsItsNodeWhenDestroyed : public NodeBehaviour {
protected:
    // Runs while the node is already being destroyed, so the return has to fail at the move under
    // the pool's node.
    void OnDestroyed() override { ObjectPool::Instance()->ReturnObject(Node()); }
};

TEST_F(ObjectPoolTest, ANodeBeingDestroyedIsNotTakenBack) {
    SceneNode* doomedKey = SceneNode::Create("Doomed", templates);
    pool->Initialize(doomedKey, 0);
    SceneNode* strip = SceneNode::Create("keyParent");
    Handle<SceneNode> inPlay = pool->GetObject(doomedKey);
    inPlay->SetParent(strip, false);
    // Added to the node in play and not to the template, so the template can go at teardown
    // without handing itself to the pool.
    inPlay->AddComponent<ReturnsItsNodeWhenDestroyed>();
    LogCapture log;

    // Takes the key down as a child of the strip, which runs its hook and so calls into the pool
    // in the middle of the destruction.
    DestroyImmediate(strip);

    EXPECT_FALSE(inPlay);
    EXPECT_EQ(Queued("Doomed"), 0u) << "a node the runtime would not move is not queued";
    EXPECT_EQ(pool->Node()->ChildCount(), 0u);
    // The single entry is the refused move. The pool has a key for this node, so it adds no
    // warning of its own about a missing one.
    EXPECT_THAT(log.Entries(),
                ElementsAre(LogCapture::Entry{LogLevel::Error, "Cannot move node Doomed: it is being destroyed"}));
}

TEST_F(ObjectPoolTest, AnIdleNodeDestroyedElsewhereIsPassedOver) {
    pool->Initialize(keyTemplate, 3);
    std::vector<SceneNode*> idle = QueuedNodes("KeyPrefab");
    DestroyImmediate(idle[0]);
    Destroy(idle[1]);  // still alive until the end of the frame, but not to be handed out

    // The queue skips the dead idle[0] and the doomed idle[1] in one call. That leaves it dry, and
    // the next call has to clone the template.
    EXPECT_EQ(pool->GetObject(keyTemplate), idle[2]);
    SceneNode* fresh = pool->GetObject(keyTemplate);
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, idle[1]);
    RunFrames(1);
    // The two children are idle[2] and the fresh clone; idle[1] went at the end of the frame.
    EXPECT_EQ(pool->Node()->ChildCount(), 2u);
}

TEST_F(ObjectPoolTest, IdleNodesSurviveASceneLoad) {
    const Handle<SceneNode> sceneTemplate = SceneNode::Create("Numbers");  // a root of the current scene
    pool->Initialize(sceneTemplate, 2);
    const std::vector<SceneNode*> idle = QueuedNodes("Numbers");
    // Handles tell whether the nodes live on, which has to be known before the plain pointers in
    // idle are compared or used again.
    const Handle<SceneNode> first(idle[0]), second(idle[1]);
    SceneManager::RegisterBuilder("Next", [](Scene&) { SceneNode::Create("Board"); });
    SceneManager::LoadScene("Next");
    RunFrames(2);

    EXPECT_FALSE(sceneTemplate) << "the template went with its scene";
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(QueuedNodes("Numbers"), idle);
    EXPECT_EQ(first->Parent(), pool->Node());
    EXPECT_EQ(ObjectPool::Instance().get(), pool);
}

// What each way of clearing must leave: no keys, idle nodes destroyed (at once or at the end of
// the frame), handed-out nodes untouched and, coming back, unwanted.
TEST_F(ObjectPoolTest, ClearingForgetsEveryKeyAndDestroysOnlyIdleNodes) {
    struct Case {
        const char* label;
        std::function<void(ObjectPool&)> clear;
        bool idleGoneAtOnce;
    };
    const Case cases[] = {
        {"ClearPool", [](ObjectPool& p) { p.ClearPool(); }, false},
        {"ClearPoolImmediate", [](ObjectPool& p) { p.ClearPoolImmediate(); }, true},
        {"the pool's node made inactive", [](ObjectPool& p) { p.Node()->SetActive(false); }, false},
        {"the pool disabled", [](ObjectPool& p) { p.SetEnabled(false); }, false},
    };
    SceneNode* numbers = MakeTemplate("Numbers");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The last two cases leave the node hidden or the pool disabled. Both are switched on
        // before Initialize, so that the clearing step has a change to react to.
        pool->Node()->SetActive(true);
        pool->SetEnabled(true);
        pool->Initialize(keyTemplate, 3);
        pool->Initialize(numbers, 2);
        SceneNode* strip = SceneNode::Create("keyParent");
        Handle<SceneNode> inPlay = pool->GetObject(keyTemplate);
        inPlay->SetParent(strip, false);
        std::vector<Handle<SceneNode>> idle;
        for (const char* key : {"KeyPrefab", "Numbers"}) {
            for (SceneNode* node : QueuedNodes(key)) idle.emplace_back(node);
        }
        // Three keys less the one in play, plus two numbers.
        ASSERT_EQ(idle.size(), 4u);

        c.clear(*pool);

        EXPECT_FALSE(pool->IsInitialized(keyTemplate));
        EXPECT_FALSE(pool->IsInitialized(numbers));
        EXPECT_THAT(pool->poolDictionary, IsEmpty());
        // The handle has to be empty right away for the immediate form and still filled for the
        // others, whose nodes live until the frame below has run.
        for (const Handle<SceneNode>& node : idle) EXPECT_EQ(!node, c.idleGoneAtOnce);
        RunFrames(1);
        for (const Handle<SceneNode>& node : idle) EXPECT_FALSE(node);
        ASSERT_TRUE(inPlay) << "a node in play is not the pool's to destroy";
        EXPECT_EQ(inPlay->Parent(), strip);
        EXPECT_TRUE(inPlay->ActiveSelf());

        LogCapture log;
        EXPECT_EQ(pool->GetObject(keyTemplate), nullptr);
        // With the key gone the node is a stray, so the pool warns and destroys it at the end of
        // the frame instead of queueing it.
        pool->ReturnObject(inPlay);
        EXPECT_THAT(log.Entries(), ElementsAre(Warning(std::string(kNoPoolForTemplate) + "KeyPrefab"),
                                               Warning(std::string(kNoPoolForReturn) + "KeyPrefab")));
        RunFrames(1);
        EXPECT_FALSE(inPlay);
        DestroyImmediate(strip);
    }
}

TEST_F(ObjectPoolTest, DestroyingThePoolTakesItsIdleNodesAndSparesNodesInPlay) {
    struct Case {
        const char* label;
        bool disabledFirst;  // keys made while disabled are still held when the node goes
        bool immediate;
    };
    const Case cases[] = {
        {"at the end of the frame", false, false},
        {"at once", false, true},
        {"initialised while disabled, at once", true, true},
        {"initialised while disabled, at the end of the frame", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Gives each case a world without keys or nodes from the one before. It also ends the
        // fixture's own pool and templates, so the test makes its own from here on.
        Runtime::Reset();
        ObjectPool* doomed = ObjectPool::Instance().get();
        Handle<SceneNode> poolNode = doomed->Node();
        SceneNode* holder = SceneNode::Create("Templates");
        SceneNode* key = SceneNode::Create("KeyPrefab", holder);
        key->AddComponent<HookRecorder>();
        // Has to come before Initialize: disabling clears the keys, and done afterwards it would
        // leave no pool to take the node in play from.
        if (c.disabledFirst) doomed->SetEnabled(false);
        doomed->Initialize(key, 3);
        SceneNode* strip = SceneNode::Create("keyParent");
        Handle<SceneNode> inPlay = doomed->GetObject(key);
        inPlay->SetParent(strip, false);
        std::vector<Handle<SceneNode>> idle;
        for (size_t i = 0; i < doomed->poolDictionary.at("KeyPrefab").Count(); ++i)
            idle.push_back(doomed->poolDictionary.at("KeyPrefab").At(i));
        LogCapture log;

        if (c.immediate) {
            DestroyImmediate(poolNode.get());
        } else {
            Destroy(poolNode.get());
            RunFrames(1);
        }

        EXPECT_FALSE(poolNode);
        for (const Handle<SceneNode>& node : idle) EXPECT_FALSE(node);
        EXPECT_TRUE(inPlay);
        // One more frame gives work put off by the destruction the chance to run and to log before
        // the log is checked.
        RunFrames(1);
        EXPECT_THAT(log.Entries(), IsEmpty());
        ObjectPool& fresh = *ObjectPool::Instance();
        EXPECT_THAT(fresh.poolDictionary, IsEmpty());
        // The template is still alive, so the answer is false because the new pool has no key for
        // it, not because the handle is dead.
        EXPECT_FALSE(fresh.IsInitialized(key));
    }
}

// Steady play: keys come out, fall under the strip and go back. The runtime's own part
// (activation hooks, reparenting in and out of the strip) is counted too.
TEST_F(ObjectPoolTest, SteadyReuseAllocatesNothing) {
    pool->Initialize(keyTemplate, 10);
    SceneNode* strip = SceneNode::Create("keyParent");
    std::vector<SceneNode*> falling;
    // Room for a whole wave, so the test's own list does not allocate while the counter runs;
    // clear() keeps that room.
    falling.reserve(10);
    auto wave = [&] {
        for (int i = 0; i < 10; ++i) {
            SceneNode* key = pool->GetObject(keyTemplate);
            key->SetParent(strip, false);
            key->SetLocalPosition({0, 100.0f * static_cast<float>(i), 0});
            falling.push_back(key);
        }
        RunFrames(1);
        // Hit ones go back first, missed ones later: the order changes from wave to wave.
        for (size_t i = 0; i < falling.size(); i += 2) pool->ReturnObject(falling[i]);
        // A wave handed out as 0 to 9 goes back as 0, 2, 4, 6, 8, 1, 3, 5, 7, 9, and the next wave
        // comes out in that order.
        for (size_t i = 1; i < falling.size(); i += 2) pool->ReturnObject(falling[i]);
        falling.clear();
    };
    wave();
    wave();  // the runtime's lists have their capacity now

    testing::AllocationCounter counter;
    for (int i = 0; i < 20; ++i) wave();

    EXPECT_EQ(counter.Count(), 0u);
    // Ten after 22 waves of ten: the queue never ran dry, so no eleventh clone was made, and none
    // was lost on the way back.
    EXPECT_EQ(Queued("KeyPrefab"), 10u);
    EXPECT_EQ(pool->Node()->ChildCount(), 10u);
}

}  // namespace
}  // namespace quorin
