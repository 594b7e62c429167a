/*
 * Checks how managers derived from Singleton come into being, stay single and go. A first request
 * makes one on a root of its own in the kept scene, unless a loaded scene already carries one, in
 * which case that one is returned. The tests register builder callbacks as scenes, load them by
 * name and run a frame before looking at the result. They tell one manager from another by
 * pointer, handle or a marker value in its state, and compare live object counts around a request
 * to show what it made. Tests that loop over cases reset the runtime first, so that no manager of
 * one case answers in the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/App.h"
#include "core/EventManager.h"
#include "core/Singleton.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/scene/SceneData.h"
#include "support/LogPrinting.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

// Test-only managers; CounterManager is registered so that scene data can carry it.
class CounterManager : public Singleton<CounterManager> {
public:
    int count = 0;
};
QUORIN_REGISTER_BEHAVIOUR(CounterManager);

// Not registered, unlike CounterManager, so the typed tests below also cover a manager that is
// made on request without a registration here.
class LedgerManager : public Singleton<LedgerManager> {
public:
    std::vector<std::string> entries;
};

// How many behaviours of class T the loaded scenes hold, on active nodes or not.
template <class T>
int CountInWorld() {
    int count = 0;
    SceneManager::ForEachLoadedRoot([&](SceneNode& root) {
        root.VisitSubtree([&](SceneNode& node) {
            // The dynamic_cast also counts classes derived from T, and a node with two managers
            // counts twice, so a result of 1 rules out duplicates on the same node too.
            for (size_t i = 0; i < node.ComponentCount(); ++i) count += dynamic_cast<T*>(node.ComponentAt(i)) ? 1 : 0;
        });
    });
    return count;
}

bool AnyRootNamed(std::string_view name) {
    // Both scenes are searched because a manager made on request lives in the kept scene, while
    // scene nodes start in the active one. Nodes below a root are not found.
    return SceneManager::ActiveScene().FindRoot(name) || SceneManager::KeptScene().FindRoot(name);
}

void LoadNow(const std::string& name, SceneManager::Builder builder) {
    // The builder must be known under the name before the load asks for it. Callers run a frame
    // afterwards before they look at the scene.
    SceneManager::RegisterBuilder(name, std::move(builder));
    SceneManager::LoadScene(name);
}

// Builds the scene's nodes from scene data, as scene files do.
SceneManager::Builder FromData(std::string text) {
    // The closure owns the text, since the builder runs long after FromData has returned.
    return [text = std::move(text)](Scene&) {
        std::string error;
        // A fatal assertion needs a function returning void, and it leaves just this lambda: the
        // test itself goes on, and its own checks on the nodes have to stop it.
        ASSERT_TRUE(SceneData::BuildFromText(text, "test scene", error)) << error;
    };
}

// Asks for the manager from its created hook, before the scene's own manager has run any hook.
class CounterReader : public NodeBehaviour {
public:
    CounterManager* seen = nullptr;

protected:
    // Keeps what the request returned at that early moment, so that the test can later compare it
    // with the manager the scene carries.
    void OnCreated() override { seen = CounterManager::Instance().get(); }
};

struct Listener : Object {
    void Hear(const EventArgs&) { ++heard; }
    int heard = 0;
};

template <class M, const char* kNodeName>
struct ManagerCase {
    using Manager = M;
    static constexpr std::string_view nodeName = kNodeName;
};
// These are named arrays because a string literal cannot be a template argument; an object with
// static storage can.
constexpr char kEventManagerName[] = "EventManager";
constexpr char kCounterManagerName[] = "CounterManager";
constexpr char kLedgerManagerName[] = "LedgerManager";

template <class Case>
class ManagerOnRequestTest : public testing::WorldTest {};
using ManagerCases =
    ::testing::Types<ManagerCase<EventManager, kEventManagerName>, ManagerCase<CounterManager, kCounterManagerName>,
                     ManagerCase<LedgerManager, kLedgerManagerName>>;
TYPED_TEST_SUITE(ManagerOnRequestTest, ManagerCases);

TYPED_TEST(ManagerOnRequestTest, FirstRequestMakesOneRootNamedAfterTheClass) {
    using Manager = typename TypeParam::Manager;
    // Taken before the first request, so that the difference afterwards covers all that the
    // request made.
    const uint32_t liveBefore = ObjectTable::LiveCount();

    Manager& first = *Manager::Instance();
    // Fatal, because the next lines read root 0 and would have nothing to read if the kept scene
    // were empty.
    ASSERT_EQ(SceneManager::KeptScene().RootCount(), 1u);
    EXPECT_EQ(SceneManager::ActiveScene().RootCount(), 0u);
    SceneNode* root = SceneManager::KeptScene().Root(0);
    EXPECT_EQ(root->Name(), TypeParam::nodeName);
    EXPECT_EQ(first.Node(), root);
    EXPECT_EQ(root->ComponentCount(), 1u);
    EXPECT_EQ(root->ChildCount(), 0u);
    EXPECT_EQ(ObjectTable::LiveCount(), liveBefore + 2);  // the node and the manager, nothing more

    const uint32_t liveAfterFirst = ObjectTable::LiveCount();
    EXPECT_EQ(Manager::Instance().get(), &first);
    // Frames are run between the requests so that objects made or destroyed late would show up in
    // the live count.
    this->RunFrames(2);
    EXPECT_EQ(Manager::Instance().get(), &first);
    EXPECT_EQ(ObjectTable::LiveCount(), liveAfterFirst);
    EXPECT_EQ(CountInWorld<Manager>(), 1);
}

class SingletonTest : public testing::WorldTest {};

TEST_F(SingletonTest, FirstRequestReturnsTheManagerTheSceneCarries) {
    struct Case {
        const char* label;
        // Name of the node that carries the manager. The test fetches the component from this node
        // directly, not through Instance, so the comparison does not rest on the lookup being
        // tested.
        const char* holder;
        SceneManager::Builder build;
    };
    const Case cases[] = {
        {"on a root", "Holder", [](Scene&) { SceneNode::Create("Holder")->AddComponent<CounterManager>()->count = 7; }},
        {"on a child", "Counter",
         [](Scene&) {
             // The manager sits on the second child of a root, so a search that looked at roots or
             // first children alone would miss it.
             SceneNode* systems = SceneNode::Create("Systems");
             SceneNode::Create("Other", systems);
             SceneNode::Create("Counter", systems)->AddComponent<CounterManager>()->count = 7;
         }},
        {"from scene data", "Holder", FromData(R"({"nodes": [{"name": "Board"},
                                {"name": "Holder", "behaviours": [{"type": "CounterManager"}]}]})")},
        {"asked for by an earlier script of the same scene", "Holder",
         [](Scene&) {
             // Canvas must be created before Holder: the other way round, the manager would
             // already be there when the reader asks.
             SceneNode::Create("Canvas")->AddComponent<CounterReader>();
             SceneNode::Create("Holder")->AddComponent<CounterManager>()->count = 7;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Runtime::Reset();
        LoadNow("Carrier", c.build);
        RunFrames(1);
        SceneNode* holder = SceneManager::FindNode(c.holder);
        ASSERT_NE(holder, nullptr);
        auto* carried = holder->GetComponent<CounterManager>();
        ASSERT_NE(carried, nullptr);

        // Just the last case has a Canvas; the others skip this check.
        if (SceneNode* canvas = SceneManager::FindNode("Canvas")) {
            EXPECT_EQ(canvas->GetComponent<CounterReader>()->seen, carried);
        }
        const uint32_t live = ObjectTable::LiveCount();
        EXPECT_EQ(CounterManager::Instance().get(), carried);
        EXPECT_EQ(ObjectTable::LiveCount(), live);
        // A manager made on request would have a root of this name, whereas the carried one sits
        // on "Holder" or "Counter".
        EXPECT_FALSE(AnyRootNamed("CounterManager"));
        EXPECT_EQ(CountInWorld<CounterManager>(), 1);
    }
}

TEST_F(SingletonTest, LaterSceneCarryingTheManagerLosesThatNodeAtFrameEnd) {
    struct Case {
        bool firstFromScene;
        bool duplicateUnderARoot;  // the scene's manager sits on a child of another node
    };
    // The first field picks where the surviving manager comes from, the second where the duplicate
    // sits. {true, false} means a first manager from scene "First" and a duplicate on a root.
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.firstFromScene ? "first carried by a scene" : "first made on request") +
                     (c.duplicateUnderARoot ? ", duplicate on a child" : ", duplicate on a root"));
        Runtime::Reset();
        journal.clear();
        if (c.firstFromScene) {
            LoadNow("First", [](Scene&) { SceneNode::Create("Holder")->AddComponent<CounterManager>(); });
            RunFrames(1);
        }
        CounterManager& first = *CounterManager::Instance();
        // The survivor holds 5 and the duplicate 99, so the count read at the end tells which of
        // them is left, and that no state was copied over.
        first.count = 5;
        Handle<CounterManager> firstHandle(first);

        SceneManager::RegisterBuilder("Second", [this, c](Scene&) {
            SceneNode* level = c.duplicateUnderARoot ? SceneNode::Create("Level") : nullptr;
            SceneNode* duplicate = SceneNode::Create("Duplicate", level);
            duplicate->AddComponent<CounterManager>()->count = 99;
            // Recorders on the duplicate's node, on its child and on an unrelated root show how
            // far the destruction reaches: the whole node with its children, but not its
            // neighbours.
            duplicate->AddComponent<testing::HookRecorder>(&journal, "duplicate");
            SceneNode::Create("DuplicateChild", duplicate)->AddComponent<testing::HookRecorder>(&journal, "child");
            SceneNode::Create("Bystander")->AddComponent<testing::HookRecorder>(&journal, "bystander");
        });
        // Looks at the new scene after the load and before the frame's destruction stage.
        Handle<SceneNode> duplicate, child;
        bool seenDuringFrame = false;
        int hook = Runtime::AddStageHook(FrameStage::Input, [&] {
            if (SceneNode* node = SceneManager::FindNode("Duplicate")) {
                seenDuringFrame = true;
                duplicate = node;
                child = node->Find("DuplicateChild");
            }
        });

        LogCapture log;
        SceneManager::LoadScene("Second");
        RunFrames(1);
        // The hook refers to locals of this round, so it has to be removed before they go out of
        // scope.
        Runtime::RemoveStageHook(hook);

        // Without this check the two below would prove nothing, as handles that were never set are
        // empty as well.
        EXPECT_TRUE(seenDuringFrame);
        EXPECT_FALSE(duplicate);
        EXPECT_FALSE(child);
        EXPECT_THAT(journal, Contains("duplicate:destroyed"));
        EXPECT_THAT(journal, Contains("child:destroyed"));
        EXPECT_THAT(journal, Not(Contains("bystander:destroyed")));
        EXPECT_NE(SceneManager::ActiveScene().FindRoot("Bystander"), nullptr);
        if (c.duplicateUnderARoot) {
            // The parent of the duplicate's node stays; the destruction does not climb to the
            // root.
            EXPECT_NE(SceneManager::ActiveScene().FindRoot("Level"), nullptr);
        }

        EXPECT_TRUE(firstHandle);
        EXPECT_EQ(CounterManager::Instance().get(), firstHandle.get());
        EXPECT_EQ(CounterManager::Instance()->count, 5);
        EXPECT_EQ(CountInWorld<CounterManager>(), 1);
        EXPECT_THAT(log.Entries(), IsEmpty());
    }
}

TEST_F(SingletonTest, ManagersKeepTheirStateAcrossSceneLoads) {
    Listener listener;
    App::EventMgr()->AddListener("Ping", EventHandler(&listener, &Listener::Hear));
    CounterManager::Instance()->count = 3;
    LedgerManager::Instance()->entries.push_back("level 1 cleared");

    // Every manager there is now: the registered ones (through the registry) and the rest.
    std::vector<ObjectId> managers;
    for (const App::Slot& slot : App::Slots()) {
        // Slots whose class has no registry entry, or an entry without an instance function, are
        // passed over.
        const BehaviourRegistry::TypeEntry* entry = BehaviourRegistry::Find(slot.managerClass);
        if (entry && entry->instance) managers.push_back(entry->instance()->Id());
    }
    // An empty list would let the loop over the scenes pass without checking any registry manager.
    ASSERT_FALSE(managers.empty());
    managers.push_back(CounterManager::Instance()->Id());
    managers.push_back(LedgerManager::Instance()->Id());

    // "Menu" comes twice, so returning to a scene seen before is covered as well.
    for (const char* scene : {"Menu", "Level", "Menu"}) {
        SCOPED_TRACE(scene);
        LoadNow(scene, [](Scene&) { SceneNode::Create("Canvas"); });
        RunFrames(1);
        // Ids are resolved anew after each load, so a manager that was destroyed shows as null
        // instead of leaving a stale pointer to read.
        for (ObjectId id : managers) EXPECT_NE(ObjectTable::Resolve(id), nullptr);
    }

    EXPECT_EQ(App::EventMgr().Id(), EventManager::Instance()->Id());
    EventManager::Instance()->TriggerEvent("Ping", EventManager::NoArgs());
    // Exactly 1 shows that the listener was neither lost nor added again during the three loads.
    EXPECT_EQ(listener.heard, 1);
    EXPECT_EQ(CounterManager::Instance()->count, 3);
    EXPECT_THAT(LedgerManager::Instance()->entries, ::testing::ElementsAre("level 1 cleared"));
}

TEST_F(SingletonTest, ResetForgetsEveryManager) {
    CounterManager::Instance()->count = 4;
    Handle<CounterManager> before(CounterManager::Instance());
    Handle<EventManager> bus(EventManager::Instance());

    Runtime::Reset();
    EXPECT_FALSE(before);
    EXPECT_FALSE(bus);
    // This request makes a new manager, so the count is back at its initial 0 and not the 4 set
    // before the reset.
    EXPECT_EQ(CounterManager::Instance()->count, 0);
    EXPECT_EQ(CountInWorld<CounterManager>(), 1);
}

// A panel of the old scene that asks for a manager while it goes, as a panel removing its
// listeners from the event bus does.
class LeavingPanel : public NodeBehaviour {
protected:
    void OnDisabled() override {
        // The 7 marks the instance made at this moment; one made later would start at 0.
        CounterManager::Instance()->count = 7;
        (void)App::EventMgr();
    }
};

TEST_F(SingletonTest, AManagerFirstRequestedWhileTheOldSceneGoesIsKept) {
    SceneManager::RegisterBuilder("Old", [](Scene&) { SceneNode::Create("Panel")->AddComponent<LeavingPanel>(); });
    SceneManager::RegisterBuilder("New", [](Scene&) {});
    SceneManager::LoadScene("Old");
    RunFrames(1);
    // The registry must still be unfilled here, otherwise the panel's request would not be the
    // first and the test would miss its case.
    ASSERT_FALSE(App::IsFilled());
    SceneManager::LoadScene("New");
    RunFrames(2);
    EXPECT_EQ(CountInWorld<CounterManager>(), 1);
    EXPECT_EQ(CounterManager::Instance()->count, 7);
    EXPECT_TRUE(App::EventMgr()) << "the registry was filled with managers that survive the load";
    EXPECT_NE(SceneManager::KeptScene().FindRoot("CounterManager"), nullptr);
}

}  // namespace
}  // namespace quorin
