/*
 * Builds small node trees through SceneNode::Create and checks what a tree reports after it is
 * searched, switched off, moved, reordered, cloned or destroyed. The fixture adds nothing of its
 * own, so setup comes from WorldTest, and the hook tests read their results from a shared journal
 * of strings. Two behaviours defined here act from inside hooks: one records what a clone can see
 * at creation, the other adds nodes during destruction. The sibling tests compare the node list
 * with a plain vector put through the same steps, and then time removal from both ends.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "support/LogPrinting.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using testing::HookRecorder;
using testing::Journal;
using testing::WorldTest;

class SceneNodeTest : public WorldTest {};

// Compares each component within 1e-4, because rotated and scaled positions are not exact in
// float. A failure is reported at the line in this helper, so the values have to tell which call
// failed.
void ExpectNear(Vec3 actual, Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(SceneNodeTest, FindFollowsSlashPathsAndTakesTheFirstOfEachName) {
    SceneNode* panel = SceneNode::Create("PanelLoad");
    SceneNode* progress = SceneNode::Create("progress", panel);
    SceneNode* bar = SceneNode::Create("bar", progress);
    // A second "progress" with its own "bar" makes the lookup ambiguous: "progress/bar" must give
    // the bar under the first one, the earlier child.
    SceneNode* secondProgress = SceneNode::Create("progress", panel);
    SceneNode::Create("bar", secondProgress);

    struct Case {
        const char* path;
        SceneNode* expected;
    };
    // "progress//bar" shows that an empty part between slashes is skipped, while a wholly empty
    // path finds nothing rather than the panel itself.
    const Case cases[] = {
        {"progress/bar", bar}, {"progress", progress}, {"progress//bar", bar}, {"progress/missing", nullptr},
        {"bar", nullptr},  // only children, not deeper descendants
        {"", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(panel->Find(c.path), c.expected) << c.path;
}

TEST_F(SceneNodeTest, ActiveInHierarchyFollowsTheAncestors) {
    SceneNode* root = SceneNode::Create("Root");
    SceneNode* child = SceneNode::Create("Child", root);
    SceneNode* grandchild = SceneNode::Create("Grandchild", child);
    root->SetActive(false);
    // A node's own flag is separate from its ancestors' flags: switching off the root leaves the
    // grandchild's flag true, but it no longer counts as active in the hierarchy.
    EXPECT_TRUE(grandchild->ActiveSelf());
    EXPECT_FALSE(grandchild->ActiveInHierarchy());
    // The child is switched off while the root is already off, so turning the root back on must
    // not wake the grandchild: one inactive ancestor is enough to hold it down.
    child->SetActive(false);
    root->SetActive(true);
    EXPECT_TRUE(root->ActiveInHierarchy());
    EXPECT_FALSE(grandchild->ActiveInHierarchy());
    grandchild->SetParent(root, false);
    EXPECT_TRUE(grandchild->ActiveInHierarchy()) << "moving out from under an inactive parent activates";
}

TEST_F(SceneNodeTest, ReparentKeepsWorldPlacementWhenAsked) {
    SceneNode* a = SceneNode::Create("A");
    a->SetLocalPosition({100, 50, 0});
    a->SetLocalScale({2, 2, 1});
    SceneNode* b = SceneNode::Create("B");
    b->SetLocalPosition({-20, 10, 0});
    b->SetLocalRotation(90);
    SceneNode* key = SceneNode::Create("Key", a);
    key->SetLocalPosition({10, 0, 0});
    // The parent's scale applies to the offset before its position is added: 100 + 2 * 10 = 120,
    // and 50 + 2 * 0 = 50.
    ExpectNear(key->WorldPosition(), {120, 50, 0});

    key->SetParent(b, true);
    ExpectNear(key->WorldPosition(), {120, 50, 0});
    // World rotation was 0 and the new parent is turned by 90, so the local rotation must be -90
    // to cancel it. The scale of 2 inherited from the old parent moves into the node's own scale,
    // since the new parent has none.
    EXPECT_NEAR(key->LocalRotation(), -90, 1e-3f);
    ExpectNear(key->LocalScale(), {2, 2, 1});

    // The offset from b in world space is (120 - -20, 50 - 10) = (140, 40). Turning it back by 90
    // degrees maps (x, y) to (y, -x), which gives (40, -140).
    ExpectNear(key->LocalPosition(), {40, -140, 0});

    key->SetParent(a, false);
    ExpectNear(key->LocalPosition(), {40, -140, 0});  // local values stay as they were
    EXPECT_EQ(key->Parent(), a);
    // A reparented node joins the end of its new parent's children, even when it was a child there
    // before.
    EXPECT_EQ(a->Child(a->ChildCount() - 1), key);
}

TEST_F(SceneNodeTest, ReparentMirroredNodeKeepsItsPlacement) {
    SceneNode* mirror = SceneNode::Create("Mirror");
    // A negative x scale flips the subtree, which rotation and positive scale cannot reproduce.
    // Moving the icon out to the root must therefore carry the flip into its own local values.
    mirror->SetLocalScale({-1, 1, 1});
    SceneNode* icon = SceneNode::Create("Icon", mirror);
    icon->SetLocalPosition({30, 5, 0});
    Affine2 before = icon->WorldMatrix();
    icon->SetParent(nullptr, true);
    Affine2 after = icon->WorldMatrix();
    // The origin and the two unit points fix a 2D affine map completely, so matching these three
    // means the whole matrix matches. Comparing matrices rather than local values leaves open how
    // the flip is split between rotation and scale.
    for (Vec3 probe : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}})
        ExpectNear(after.Apply(probe), before.Apply(probe));
}

TEST_F(SceneNodeTest, ReparentRefusesToMoveANodeBelowItself) {
    SceneNode* root = SceneNode::Create("Root");
    SceneNode* child = SceneNode::Create("Child", root);
    // Accepting this would close a loop of parents, and a walk up the ancestors would never end.
    // The call leaves both links as they were.
    root->SetParent(child);
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_EQ(child->Parent(), root);
}

TEST_F(SceneNodeTest, SiblingIndexReordersChildren) {
    SceneNode* parent = SceneNode::Create("Parent");
    SceneNode* first = SceneNode::Create("First", parent);
    SceneNode* second = SceneNode::Create("Second", parent);
    SceneNode* third = SceneNode::Create("Third", parent);
    third->SetSiblingIndex(0);
    EXPECT_EQ(parent->Child(0), third);
    EXPECT_EQ(parent->Child(1), first);
    EXPECT_EQ(parent->Child(2), second);
    EXPECT_EQ(second->SiblingIndex(), 2u);
    // An index past the end is clamped to the last place: from third, first, second the order
    // becomes third, second, first.
    first->SetSiblingIndex(99);
    EXPECT_EQ(parent->Child(2), first);
}

// Siblings taken out from the front, the back, the middle and in turn, with moves and new
// ones in between (put last, or first as falling keys are, enough to use up the room before
// the first and make the list grow): after every step the children read back in the order a plain list would
// keep, and each knows its own index, among children and among a scene's roots alike.
TEST_F(SceneNodeTest, SiblingsKeepTheirOrderWhateverIsTakenOut) {
    // Front, Back and Middle destroy a node, the two Move steps only reorder, and Add and AddFirst
    // create one.
    enum class Step { Front, Back, Middle, MoveFrontToBack, MoveBackToFront, Add, AddFirst };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"front", std::vector<Step>(40, Step::Front)},
        {"back", std::vector<Step>(40, Step::Back)},
        {"middle", std::vector<Step>(40, Step::Middle)},
        {"in turn", {Step::Front, Step::Back, Step::Middle, Step::Front, Step::Front, Step::Add, Step::Front,
                     Step::MoveBackToFront, Step::Front, Step::MoveFrontToBack, Step::Middle, Step::Add, Step::Add}},
        {"a queue", {Step::Front, Step::Add, Step::Front, Step::Add, Step::Front, Step::Front, Step::Add, Step::Front,
                     Step::Front, Step::Front, Step::Add, Step::Add, Step::Add, Step::Front, Step::Front, Step::Front,
                     Step::Front, Step::Front, Step::Front, Step::Add}},
        {"new ones first", std::vector<Step>(70, Step::AddFirst)},
        {"keys on a strip", {Step::AddFirst, Step::Back, Step::AddFirst, Step::AddFirst, Step::Middle, Step::Back,
                             Step::AddFirst, Step::Back, Step::Back, Step::AddFirst, Step::Front, Step::AddFirst,
                             Step::Middle, Step::AddFirst, Step::MoveFrontToBack, Step::AddFirst, Step::Back}},
        {"emptied, then new ones first", [] {
             // Forty removals empty the list of its 40 starting nodes, then it grows to 20, drops
             // to 15 and ends at 35, so adding in front is tried from empty and again after gaps
             // were made.
             std::vector<Step> steps(40, Step::Back);
             steps.insert(steps.end(), 20, Step::AddFirst);
             steps.insert(steps.end(), 5, Step::Middle);
             steps.insert(steps.end(), 20, Step::AddFirst);
             return steps;
         }()},
    };
    for (const bool roots : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (roots ? " (roots)" : " (children)"));
            // Starts each run from a clean world, so nodes left by the previous case cannot shift
            // the root indexes. The parent and the scene are fetched after this.
            Runtime::Reset();
            SceneNode* parent = roots ? nullptr : SceneNode::Create("Parent");
            Scene& scene = SceneManager::ActiveScene();
            // The scene may already hold roots, so the test's own nodes start at this offset. Root
            // indexes passed in or read back must include it; under a parent it is 0.
            const size_t before = roots ? scene.RootCount() : 0;  // the list's own index of the first
            std::vector<SceneNode*> expected;
            int made = 0;
            // Create puts a new node last, which matches push_back. A null parent makes it a root
            // of the active scene.
            auto add = [&] { expected.push_back(SceneNode::Create("n" + std::to_string(made++), parent)); };
            for (int i = 0; i < 40; ++i) add();
            auto count = [&] { return (roots ? scene.RootCount() : parent->ChildCount()) - before; };
            auto at = [&](size_t i) { return roots ? scene.Root(before + i) : parent->Child(i); };
            for (const Step step : c.steps) {
                // A removal or move needs at least one node, since front() and back() on an empty
                // vector are undefined. Adding steps are still allowed on an empty list.
                if (expected.empty() && step != Step::Add && step != Step::AddFirst) break;
                // A third of the way in, not the exact half, so the parts before and after differ
                // in length: with 40 nodes this is index 13.
                const size_t middle = expected.size() / 3;
                switch (step) {
                    case Step::Front: DestroyImmediate(expected.front()); expected.erase(expected.begin()); break;
                    case Step::Back: DestroyImmediate(expected.back()); expected.pop_back(); break;
                    case Step::Middle: DestroyImmediate(expected[middle]); expected.erase(expected.begin() + middle); break;
                    case Step::MoveFrontToBack:
                        // Far past the end on purpose, relying on the clamp to put the node last.
                        expected.front()->SetSiblingIndex(before + 999);
                        std::rotate(expected.begin(), expected.begin() + 1, expected.end());
                        break;
                    case Step::MoveBackToFront:
                        expected.back()->SetSiblingIndex(before);
                        // Rotating through reverse iterators moves the last element to the front:
                        // a, b, c becomes c, a, b.
                        std::rotate(expected.rbegin(), expected.rbegin() + 1, expected.rend());
                        break;
                    case Step::Add: add(); break;
                    case Step::AddFirst:
                        add();
                        // A node cannot be created in front directly, so it is added last and then
                        // moved, and the vector follows with the same rotation.
                        expected.back()->SetSiblingIndex(before);
                        std::rotate(expected.rbegin(), expected.rbegin() + 1, expected.rend());
                        break;
                }
                // The count is checked first and stops the test on a mismatch, so the loop below
                // never reads a child index beyond the list.
                ASSERT_EQ(count(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i) {
                    ASSERT_EQ(at(i), expected[i]) << i;
                    ASSERT_EQ(expected[i]->SiblingIndex(), before + i);
                }
            }
        }
    }
}

// A scene file can hold a great many siblings, and the world takes them down one at a time,
// newest first, or a loop takes the first child again and again. Each removal costs the same
// however many siblings there are: with a search through the list, or a list that shifts
// every later sibling, 400 000 of them take minutes, and here well under a second, so the
// bound is far from both.
TEST_F(SceneNodeTest, TakingOutSiblingsFromEitherEndCostsTheSameHoweverManyThereAre) {
    constexpr size_t kSiblings = 400000;
    for (const bool newestFirst : {true, false}) {
        SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
        SceneNode* parent = SceneNode::Create("Parent");
        for (size_t i = 0; i < kSiblings; ++i) SceneNode::Create("n", parent);
        // The clock starts once the siblings exist, so only their removal is measured.
        const auto start = std::chrono::steady_clock::now();
        // The count is read again on every pass, because DestroyImmediate takes the node out of
        // the list before it returns; a deferred destroy would loop here forever.
        while (parent->ChildCount() > 0)
            DestroyImmediate(parent->Child(newestFirst ? parent->ChildCount() - 1 : 0));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        DestroyImmediate(parent);
    }
}

class KeyFace : public NodeBehaviour {
public:
    int direction = 0;
    // Null on a fresh component, which keeps its hook silent. A clone receives the pointer along
    // with the other fields, so its hook can write to the same journal.
    Journal* journal = nullptr;

protected:
    void OnCreated() override {
        // A clone's behaviour sees its whole subtree when it is created.
        if (journal)
            journal->push_back(std::string("created with label ") + (Node()->Find("label") ? "present" : "missing"));
    }
};

TEST_F(SceneNodeTest, InstantiateCopiesTheSubtreeWithSettingsAndAppendsClone) {
    SceneNode* original = SceneNode::Create("KeyPrefab");
    original->SetTag("Key");
    original->SetLocalPosition({0, 40, 0});
    original->SetLocalScale({1.5f, 1.5f, 1});
    KeyFace* face = original->AddComponent<KeyFace>();
    face->direction = 3;
    SceneNode* label = SceneNode::Create("label", original);
    label->SetActive(false);
    // Set after the component was added, so the original's own creation is not recorded and the
    // journal holds only what the clone reports.
    face->journal = &journal;
    journal.clear();

    SceneNode* parent = SceneNode::Create("Strip");
    SceneNode* clone = Instantiate(*original, parent);

    EXPECT_EQ(clone->Name(), "KeyPrefab(Clone)");
    EXPECT_EQ(clone->Tag(), "Key");
    EXPECT_EQ(clone->Parent(), parent);
    ExpectNear(clone->LocalPosition(), {0, 40, 0});
    ExpectNear(clone->LocalScale(), {1.5f, 1.5f, 1});
    // Find reaches inactive children too: the label was switched off before cloning. The assertion
    // stops the test before the next lines dereference a null result.
    ASSERT_NE(clone->Find("label"), nullptr);
    EXPECT_EQ(clone->Find("label")->Name(), "label") << "only the clone's root is renamed";
    EXPECT_FALSE(clone->Find("label")->ActiveSelf());
    KeyFace* cloneFace = clone->GetComponent<KeyFace>();
    ASSERT_NE(cloneFace, nullptr);
    EXPECT_NE(cloneFace, face);
    EXPECT_EQ(cloneFace->direction, 3);
    // The single entry shows that the fields were copied and the children attached before the
    // clone's hook ran.
    EXPECT_EQ(journal, Journal{"created with label present"});
}

TEST_F(SceneNodeTest, InstantiateRunsCreatedThenEnabledHooksForActiveParts) {
    SceneNode* original = SceneNode::Create("Panel");
    SceneNode* hidden = SceneNode::Create("Hidden", original);
    hidden->SetActive(false);
    {
        // Build the template's recorders without recording their own hooks.
        original->AddComponent<HookRecorder>(&journal, "panel");
        hidden->AddComponent<HookRecorder>(&journal, "hidden");
    }
    journal.clear();
    Instantiate(*original);
    // The panel finishes both of its hooks before the child's begin, and the hidden node is
    // created but not enabled because it is inactive. The extra parentheses keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ(journal, (Journal{"panel:created", "panel:enabled", "hidden:created"}));
}

TEST_F(SceneNodeTest, GetComponentInChildrenSkipsInactiveUnlessAsked) {
    SceneNode* root = SceneNode::Create("Root");
    SceneNode* off = SceneNode::Create("Off", root);
    off->SetActive(false);
    HookRecorder* hidden = off->AddComponent<HookRecorder>();
    EXPECT_EQ(root->GetComponentInChildren<HookRecorder>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<HookRecorder>(true), hidden);
}

// Plants a new one of itself in the bed as it goes, so the bed is never empty of behaviours.
class Regrower : public NodeBehaviour {
public:
    SceneNode* bed = nullptr;

protected:
    // The new behaviour must be given the bed as well. With a null bed its own sprout would become
    // a root outside the subtree, and the regrowth would stop after one step.
    void OnDestroyed() override { SceneNode::Create("Sprout", bed)->AddComponent<Regrower>()->bed = bed; }
};

TEST_F(SceneNodeTest, DestroyingASubtreeThatRegrowsGivesUpLoudlyNamingWhatIsLeft) {
    SceneNode* stage = SceneNode::Create("Stage");
    SceneNode* garden = SceneNode::Create("Garden", stage);
    garden->AddComponent<Regrower>()->bed = garden;
    // The handle turns false once its node is gone, which a raw pointer to freed memory could not
    // tell.
    Handle<SceneNode> gardenHandle(garden);
    LogCapture log;
    DestroyImmediate(garden);
    EXPECT_FALSE(gardenHandle);
    EXPECT_EQ(stage->ChildCount(), 0u);
    // Each destroyed behaviour plants exactly one successor, so one is left whenever the rounds
    // run out. The garden is still removed, and comparing the whole list also proves that the
    // error is logged once.
    EXPECT_EQ(log.Lines(LogLevel::Error),
              std::vector<std::string>{"Destroying node Stage/Garden gave up after 100 rounds: its destroyed hooks "
                                       "kept adding behaviours below it, and 1 of them is freed without its hooks"});
}

}  // namespace
}  // namespace quorin
