/*
 * Tests the App registry, whose first read fills twelve manager fields at once, and at the end two
 * names in ResPath. The table kFields lists the expected fields in order, and the helpers and
 * tests loop over it to compare App's answers with the class registry, the object table and the
 * nodes in the loaded scenes. Fields are compared by object id, so a manager can still be asked
 * about after it has been destroyed. The registry and the world are global state: a test that
 * loops over several starts calls Runtime::Reset() before each one, and checks App::IsFilled()
 * before its first read, because reading fills.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/App.h"
#include "core/EventManager.h"
#include "core/ResPath.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"
#include "platform/scene/SceneData.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

// One registry field: its name, the class of manager it holds, and ways to reach it: read
// through App (which fills the registry), read straight from a Fields value, clear through App.
struct Field {
    std::string_view name;
    std::string_view managerClass;
    // Gives an id, which stays comparable after its object is gone; resolving it then yields null.
    ObjectId (*read)();
    // Takes the Fields value as an argument, so looking at a slot's result does not set off App's
    // own fill.
    ObjectId (*stored)(const App::Fields&);
    // Goes through the same accessor as read, so on an unfilled registry it would fill first.
    // Callers read every field beforehand.
    void (*clear)();
};

// clang-format off
#define QUORIN_TEST_FIELD(field, managerClass)                          \
    Field{#field, managerClass,                                         \
          [] { return App::field().Id(); },                             \
          [](const App::Fields& fields) { return fields.field.Id(); },  \
          [] { App::field().Reset(); }}
// clang-format on

// The registry's fields in fill order, as the game's code expects them.
const Field kFields[] = {
    QUORIN_TEST_FIELD(ABMgr, "AssetBundleManager"), QUORIN_TEST_FIELD(assetBundleConfig, "AssetBundleConfigLoader"),
    QUORIN_TEST_FIELD(EventMgr, "EventManager"),    QUORIN_TEST_FIELD(GameMgr, "GameManager"),
    QUORIN_TEST_FIELD(PanelMgr, "PanelManager"),    QUORIN_TEST_FIELD(ResMgr, "ResourceManager"),
    QUORIN_TEST_FIELD(SoundMgr, "SoundManager"),    QUORIN_TEST_FIELD(panelPool, "PanelObjectPool"),
    QUORIN_TEST_FIELD(objectPool, "ObjectPool"),    QUORIN_TEST_FIELD(tipsMgr, "TipsManager"),
    QUORIN_TEST_FIELD(levelMgr, "LevelManager"),    QUORIN_TEST_FIELD(uiMgr, "UIManager"),
};

#undef QUORIN_TEST_FIELD

// The class entry of a field's manager, when that class has taken its slot.
const BehaviourRegistry::TypeEntry* ManagerEntry(const Field& field) {
    // An unknown class and a class without an instance function both come out as null, so callers
    // need a single check.
    const BehaviourRegistry::TypeEntry* entry = BehaviourRegistry::Find(field.managerClass);
    return entry && entry->instance ? entry : nullptr;
}

// Counts the behaviours in the loaded scenes that pass the entry's type test. The walk has to
// include the kept scene and the roots themselves, because managers made by the fill sit directly
// on kept roots.
int InstancesInWorld(const BehaviourRegistry::TypeEntry& entry) {
    int count = 0;
    SceneManager::ForEachLoadedRoot([&](SceneNode& root) {
        root.VisitSubtree([&](SceneNode& node) {
            for (size_t i = 0; i < node.ComponentCount(); ++i) {
                auto* behaviour = dynamic_cast<NodeBehaviour*>(node.ComponentAt(i));
                // A component that is no NodeBehaviour casts to null and adds 0; the && keeps
                // isInstance from being handed that null.
                count += behaviour && entry.isInstance(*behaviour) ? 1 : 0;
            }
        });
    });
    return count;
}

// Counts top-level nodes only, in the active and the kept scene together.
size_t RootsInWorld() { return SceneManager::ActiveScene().RootCount() + SceneManager::KeptScene().RootCount(); }

// The managers behind the filled fields, in slot order.
std::vector<NodeBehaviour*> FilledManagers() {
    // Reading the fields fills the registry if nothing has yet. An id that resolves to no
    // behaviour is skipped, so the list can be shorter than kFields.
    std::vector<NodeBehaviour*> managers;
    for (const Field& field : kFields) {
        if (auto* manager = dynamic_cast<NodeBehaviour*>(ObjectTable::Resolve(field.read())))
            managers.push_back(manager);
    }
    return managers;
}

// After the fill: each field holds its class's one live manager (the one its Instance returns).
void ExpectFilledOnce() {
    // Has to come before the loop, whose reads would fill the registry themselves and hide a
    // missing fill. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(App::IsFilled());
    // Index 2 is EventMgr, counted from zero. Reordering kFields means changing this index and the
    // one in ResetGivesAFreshWorld.
    ASSERT_NE(ManagerEntry(kFields[2]), nullptr) << "EventManager should have taken its slot";
    for (const Field& field : kFields) {
        SCOPED_TRACE(std::string(field.name));
        Object* held = ObjectTable::Resolve(field.read());
        const BehaviourRegistry::TypeEntry* entry = ManagerEntry(field);
        ASSERT_NE(entry, nullptr) << "every manager class has landed";
        auto* manager = dynamic_cast<NodeBehaviour*>(held);
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(entry->isInstance(*manager));
        // Exactly one in the world: 0 would mean a manager outside the loaded scenes, 2 a second
        // one made beside an existing one.
        EXPECT_EQ(InstancesInWorld(*entry), 1);
        EXPECT_EQ(entry->instance(), manager);
    }
}

// Reads the registry from its created hook, as scene scripts do.
class RegistryReader : public NodeBehaviour {
protected:
    // The read of App::EventMgr() is what matters, as it sets off the fill in the middle of node
    // creation. An empty handler is enough for that.
    void OnCreated() override { App::EventMgr()->AddListener("Start Game", EventHandler()); }
};

class AppTest : public testing::WorldTest {};

// Runs each slot's fill against a local Fields value, never through App, which is why the registry
// must still count as unfilled at the end.
TEST_F(AppTest, SlotsListTheTwelveFieldsInFillOrder) {
    // Every manager class of the registry has landed: all twelve fields are filled.
    const std::set<std::string_view> landed = {"AssetBundleManager", "AssetBundleConfigLoader",
                                               "EventManager",       "GameManager",
                                               "PanelManager",       "ResourceManager",
                                               "SoundManager",       "PanelObjectPool",
                                               "ObjectPool",         "TipsManager",
                                               "UIManager",          "LevelManager"};
    ASSERT_EQ(landed.size(), App::Slots().size());
    const auto& slots = App::Slots();
    // Stops the test before the loop uses one index for both lists.
    ASSERT_EQ(std::size(kFields), slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(std::string(kFields[i].name));
        EXPECT_EQ(slots[i].field, kFields[i].name);
        EXPECT_EQ(slots[i].managerClass, kFields[i].managerClass);
        EXPECT_EQ(slots[i].provided(), landed.contains(slots[i].managerClass));
        // The fill writes the class's own manager into its own field and nowhere else.
        App::Fields fields;
        // The Fields value is new in each round, so a field set by an earlier slot cannot show up
        // here.
        slots[i].fill(fields);
        for (size_t j = 0; j < std::size(kFields); ++j) {
            // A default ObjectId marks a field that was not written.
            const bool set = kFields[j].stored(fields) != ObjectId{};
            // For i = 2 only EventMgr may be set; the other eleven fields must still hold the
            // default id.
            EXPECT_EQ(set, i == j && slots[i].provided()) << "field " << kFields[j].name;
        }
        if (const BehaviourRegistry::TypeEntry* entry = ManagerEntry(kFields[i]); entry && slots[i].provided()) {
            auto* manager = dynamic_cast<NodeBehaviour*>(ObjectTable::Resolve(kFields[i].stored(fields)));
            ASSERT_NE(manager, nullptr);
            EXPECT_TRUE(entry->isInstance(*manager));
        }
    }
    EXPECT_FALSE(App::IsFilled());
}

// Starts twelve times from an empty world, with a different field read first each time, so no
// field depends on another having been read before it.
TEST_F(AppTest, FirstReadOfAnyFieldFillsThemAll) {
    for (const Field& first : kFields) {
        SCOPED_TRACE("first read: " + std::string(first.name));
        Runtime::Reset();
        ASSERT_FALSE(App::IsFilled());
        ASSERT_EQ(RootsInWorld(), 0u);

        // This single read must do the whole fill; ExpectFilledOnce then looks at all the fields.
        ObjectId read = first.read();
        EXPECT_EQ(ObjectTable::Resolve(read) != nullptr, ManagerEntry(first) != nullptr);
        ExpectFilledOnce();
    }
}

// A manager already present in a loaded scene must be taken over by the fill, not doubled.
TEST_F(AppTest, FillTakesTheManagersTheSceneCarries) {
    SceneManager::RegisterBuilder("Boot", [](Scene&) {
        std::string error;
        // ASSERT_TRUE returns from the builder only. The test itself stops further down, when the
        // node is not found.
        ASSERT_TRUE(SceneData::BuildFromText(
            R"({"nodes": [{"name": "Systems", "behaviours": [{"type": "EventManager"}]}]})", "boot", error))
            << error;
    });
    SceneManager::LoadScene("Boot");
    RunFrames(1);
    SceneNode* systems = SceneManager::FindNode("Systems");
    ASSERT_NE(systems, nullptr);
    auto* carried = systems->GetComponent<EventManager>();
    ASSERT_NE(carried, nullptr);
    // Loading a scene with a manager in it does not fill the registry; the read below does.
    ASSERT_FALSE(App::IsFilled());

    EXPECT_EQ(App::EventMgr().Id(), carried->Id());
    // The fill names the roots it makes after the class, so a kept root called EventManager would
    // mean a second manager.
    EXPECT_EQ(SceneManager::KeptScene().FindRoot("EventManager"), nullptr);
    ExpectFilledOnce();
}

TEST_F(AppTest, ReadingAgainCreatesNothing) {
    std::vector<ObjectId> firstRead;
    for (const Field& field : kFields) firstRead.push_back(field.read());
    // Both counts are taken after the first reads, so they already include what the fill made.
    const uint32_t live = ObjectTable::LiveCount();
    const size_t roots = RootsInWorld();

    for (int round = 0; round < 2; ++round) {
        // A frame passes before each new round of reads, so the comparison also covers what a
        // frame might change.
        RunFrames(1);
        std::vector<ObjectId> again;
        for (const Field& field : kFields) again.push_back(field.read());
        EXPECT_EQ(again, firstRead);
        EXPECT_EQ(ObjectTable::LiveCount(), live);
        EXPECT_EQ(RootsInWorld(), roots);
    }
}

TEST_F(AppTest, FieldsAreFilledOnlyOnce) {
    // The play area clears objectPool when it goes; no later read may fill a field again.
    for (const Field& field : kFields) (void)field.read();
    // Clearing a field drops only the registry's hold on the manager. The object lives on, so this
    // count must be the same at the end.
    const uint32_t live = ObjectTable::LiveCount();
    for (const Field& field : kFields) field.clear();
    for (const Field& field : kFields) EXPECT_EQ(field.read(), ObjectId{}) << field.name;
    // Being filled is remembered apart from the fields' contents: all are empty here and the
    // registry still counts as filled.
    EXPECT_TRUE(App::IsFilled());
    EXPECT_EQ(ObjectTable::LiveCount(), live);
}

// Fills the registry once from plain code and once from inside a created hook, and expects the
// same kept roots both times.
TEST_F(AppTest, ManagersMadeByTheFillAreKeptRootsInSlotOrder) {
    struct Case {
        const char* label;
        std::function<void()> firstRead;
    };
    const Case cases[] = {
        {"read by the game's code", [] { (void)App::uiMgr(); }},
        {"read by a scene script's created hook",
         [this] {
             // The builder is registered inside the case, after the loop's Reset, so the case does
             // not rely on builders outliving a reset.
             SceneManager::RegisterBuilder("Menu",
                                           [](Scene&) { SceneNode::Create("Canvas")->AddComponent<RegistryReader>(); });
             SceneManager::LoadScene("Menu");
             RunFrames(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Runtime::Reset();
        c.firstRead();
        ASSERT_TRUE(App::IsFilled());

        const Scene& kept = SceneManager::KeptScene();
        std::vector<NodeBehaviour*> managers = FilledManagers();
        ASSERT_FALSE(managers.empty());
        // Equal counts rule out extra kept roots; the loop below then checks the order and the
        // names.
        ASSERT_EQ(kept.RootCount(), managers.size());
        for (size_t i = 0; i < managers.size(); ++i) {
            // Kept root 2, for example, must be the node of the manager in EventMgr, and must be
            // named EventManager.
            EXPECT_EQ(kept.Root(i), managers[i]->Node()) << "kept root " << i;
            EXPECT_EQ(kept.Root(i)->Name(), managers[i]->Type().name);
        }
    }
}

TEST_F(AppTest, ResetGivesAFreshWorld) {
    (void)App::EventMgr();
    // Leaves an entry in the old manager's dictionary, so that finding the new one empty proves
    // something.
    App::EventMgr()->AddListener("Start Game", EventHandler());
    std::vector<ObjectId> before;
    for (const Field& field : kFields) before.push_back(field.read());

    Runtime::Reset();
    EXPECT_FALSE(App::IsFilled());
    // The ids were taken before the reset and must now resolve to nothing, not to a manager of the
    // new world.
    for (ObjectId id : before) EXPECT_EQ(ObjectTable::Resolve(id), nullptr);
    EXPECT_EQ(RootsInWorld(), 0u);

    // The next read fills again, with new managers that know nothing of the old world.
    EXPECT_NE(App::EventMgr().Id(), before[2]);
    EXPECT_TRUE(App::EventMgr()->eventDictionary.empty());
    ExpectFilledOnce();
}

TEST(ResPathTest, PanelAndArchiveNames) {
    EXPECT_EQ(ResPath::Panel_help, "PanelAssist");
    // The archive is looked up by its bare name: no extension after the last folder.
    const std::string_view url = ResPath::BundleURL;
    // For "a/b" the slash is at 1 and the file is "b"; without a slash the whole string is the
    // file. A path ending in a slash gives an empty file and fails below.
    const size_t lastSlash = url.rfind('/');
    const std::string_view file = lastSlash == std::string_view::npos ? url : url.substr(lastSlash + 1);
    EXPECT_FALSE(file.empty());
    EXPECT_EQ(file.find('.'), std::string_view::npos) << url;
    EXPECT_NE(url.front(), '/') << "relative to the data folder";
}

}  // namespace
}  // namespace quorin
