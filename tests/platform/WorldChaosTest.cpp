// Random play against the runtime: behaviours that create, destroy, move, hide, clone and
// disable nodes from inside their own hooks and tasks. After every frame the world must still
// be consistent; the sanitizer build turns any dangling access into a failure.
#include <random>

#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Scene.h"
#include "support/WorldTest.h"

namespace quorin {
namespace {

// Each seed points these at locals of its own loop pass. Hooks and tasks reach them, so they must
// be set before the first Gremlin is made and stay set until Runtime::Reset has run the last
// hooks.
std::mt19937* chaos = nullptr;
std::vector<Handle<SceneNode>>* nodes = nullptr;
std::vector<std::string>* violations = nullptr;
int mutationDepth = 0;

// Tested before an addition, so it is no hard ceiling: with 119 nodes listed, cloning a subtree of
// ten still goes ahead and leaves 129.
constexpr size_t kMaxNodes = 120;

int Roll(int sides) { return static_cast<int>((*chaos)() % static_cast<unsigned>(sides)); }

// Dead handles are dropped first, so the index drawn lands on a live node and Roll is not asked
// for zero sides. Gives nullptr once no node is left.
SceneNode* PickNode() {
    std::erase_if(*nodes, [](const Handle<SceneNode>& node) { return !node; });
    if (nodes->empty()) return nullptr;
    return (*nodes)[static_cast<size_t>(Roll(static_cast<int>(nodes->size())))].get();
}

void Mutate();

class Gremlin : public NodeBehaviour {
public:
    Gremlin() = default;
    // A clone starts its own record.
    Gremlin(const Gremlin& other) : NodeBehaviour(other) {}

    bool enabledNow = false;
    bool created = false;
    bool started = false;
    bool destroyed = false;

    // Each round waits one frame or 0 to 0.04 s, then mutates. The mutation comes last because it
    // may destroy this very node; the loop itself reads no member again until after the next wait.
    FrameTask Meddle(int steps) {
        for (int i = 0; i < steps; ++i) {
            if (Roll(2) == 0) {
                co_await NextFrame();
            } else {
                co_await WaitSeconds(0.01f * static_cast<float>(Roll(5)));
            }
            if (!enabledNow && Node()->ActiveInHierarchy() && Enabled())
                violations->push_back("a task runs for a behaviour whose enable hook never came");
            Mutate();
        }
    }

protected:
    void OnCreated() override {
        Check(!created, "created twice");
        // Set before the mutation, which may reach this same node and bring on its next hook; that
        // hook would otherwise be judged by the old state.
        created = true;
        MaybeMutate();
    }
    void OnEnabled() override {
        Check(created && !enabledNow, "enabled without being created, or twice");
        enabledNow = true;
        MaybeMutate();
    }
    void OnStart() override {
        Check(enabledNow && !started, "started while disabled, or twice");
        started = true;
        if (Roll(2) == 0) StartTask(Meddle(1 + Roll(6)));
    }
    void OnFrame() override {
        Check(enabledNow && started, "frame hook while disabled or before start");
        if (Roll(8) == 0) Mutate();
    }
    void OnDisabled() override {
        Check(enabledNow, "disabled while not enabled");
        enabledNow = false;
        MaybeMutate();
    }
    void OnDestroyed() override {
        Check(created && !enabledNow && !destroyed, "destroyed while enabled, or twice");
        destroyed = true;
        MaybeMutate();
    }

private:
    // Collects failures instead of stopping. OnDestroyed sets its flag after its own call here, so
    // the second test catches later hooks; a second OnDestroyed adds two entries.
    void Check(bool condition, const char* what) {
        if (!condition) violations->push_back(std::string(what) + " (" + Node()->Name() + ")");
        if (destroyed) violations->push_back("a hook after the destroyed hook (" + Node()->Name() + ")");
    }
    void MaybeMutate() {
        if (Roll(3) == 0) Mutate();
    }
};

void Mutate() {
    if (mutationDepth >= 3) return;  // hooks inside hooks inside hooks is deep enough
    ++mutationDepth;
    SceneNode* node = PickNode();
    // Without a live node this stays 0, the one case that can do without, so the others use node
    // unchecked. Below 60 nodes the override lifts the chance of creating or cloning from 2/11 to
    // 1/2 + 1/2 * 2/11, about 59%.
    int operation = node ? Roll(11) : 0;
    // Destruction outpaces creation; keep the world populated.
    if (node && nodes->size() < 60 && Roll(2) == 0) operation = Roll(2) ? 0 : 5;
    switch (operation) {
        case 0:
            if (nodes->size() < kMaxNodes) {
                SceneNode* made = SceneNode::Create("Made", Roll(2) ? node : nullptr);
                // Listed before it gets its Gremlin, so a mutation from that Gremlin's first hooks
                // can already pick it.
                nodes->emplace_back(made);
                made->AddComponent<Gremlin>();
            }
            break;
        case 1: Destroy(node); break;
        case 2: DestroyImmediate(node); break;
        case 3: node->SetActive(!node->ActiveSelf()); break;
        case 4: {
            SceneNode* other = PickNode();
            if (other) node->SetParent(Roll(4) == 0 ? nullptr : other, Roll(2) == 0);
            break;
        }
        case 5:
            if (nodes->size() < kMaxNodes) {
                if (SceneNode* clone = Instantiate(*node, Roll(2) ? PickNode() : nullptr))
                    clone->VisitSubtree([](SceneNode& part) { nodes->emplace_back(&part); });
            }
            break;
        case 6:
            if (auto* gremlin = node->GetComponent<Gremlin>()) gremlin->SetEnabled(!gremlin->Enabled());
            break;
        case 7:
            if (auto* gremlin = node->GetComponent<Gremlin>(); gremlin && node->ActiveInHierarchy())
                gremlin->StartTask(gremlin->Meddle(1 + Roll(4)));
            break;
        case 8:
            if (auto* gremlin = node->GetComponent<Gremlin>()) gremlin->StopAllTasks();
            break;
        case 9:
            // Keeps Roll from being asked for zero sides. A node that loses its Gremlin here stays
            // listed, which is why cases 6 to 8 test for one.
            if (node->ComponentCount() > 0)
                Destroy(node->ComponentAt(static_cast<size_t>(Roll(static_cast<int>(node->ComponentCount())))));
            break;
        case 10:
            if (Roll(4) == 0) node->KeepAcrossSceneLoads();
            break;
    }
    // The cases leave by break so that this is reached. A return inside the switch would leave the
    // depth raised, and after three of them Mutate would do nothing for good.
    --mutationDepth;
}

void CheckWorld(std::vector<std::string>& found) {
    size_t tasks = 0;
    SceneManager::ForEachLoadedRoot([&](SceneNode& root) {
        root.VisitSubtree([&](SceneNode& node) {
            // Derived from the node's own flag and its parent's answer, which the walk checks too.
            // A node switched on under a hidden parent is expected to be inactive.
            bool expected = node.ActiveSelf() && (!node.Parent() || node.Parent()->ActiveInHierarchy());
            if (node.ActiveInHierarchy() != expected) found.push_back("stale activity on " + node.Name());
            for (size_t i = 0; i < node.ComponentCount(); ++i) {
                auto* gremlin = dynamic_cast<Gremlin*>(node.ComponentAt(i));
                if (!gremlin) continue;
                tasks += gremlin->RunningTaskCount();
                if (gremlin->created && gremlin->enabledNow != gremlin->IsActiveAndEnabled())
                    found.push_back("hooks out of step with the state on " + node.Name());
                if (!gremlin->created) found.push_back("never created: " + node.Name());
            }
        });
    });
    // A task that outlived its Gremlin is counted by the scheduler but not by the walk, so the
    // totals part.
    if (tasks != TaskScheduler::RunningCount()) found.push_back("tasks without a live owner");
}

class WorldChaosTest : public testing::WorldTest {};

TEST_F(WorldChaosTest, RandomMeddlingKeepsTheWorldConsistent) {
    LogCapture log;  // refused moves and tasks on hidden nodes are expected here
    uint32_t liveAtStart = ObjectTable::LiveCount();
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 engine(seed);
        std::vector<Handle<SceneNode>> made;
        std::vector<std::string> found;
        chaos = &engine;
        nodes = &made;
        violations = &found;

        SceneManager::RegisterBuilder("Chaos", [&](Scene&) {
            for (int i = 0; i < 12; ++i) {
                // Positions 0, 3, 6 and 9 become roots and the others hang under the node made
                // just before: four chains of three, unless a mutation interferes. If that node
                // has died, get() gives null and this one is a root too.
                SceneNode* node = SceneNode::Create("Start", i % 3 && !made.empty() ? made.back().get() : nullptr);
                node->AddComponent<Gremlin>();
                made.emplace_back(node);
            }
        });
        SceneManager::LoadScene("Chaos");
        for (int frame = 0; frame < 240 && found.empty(); ++frame) {
            RunFrames(1);
            for (int i = 0; i < 3; ++i) Mutate();
            if (frame % 60 == 59) SceneManager::LoadScene("Chaos");
            CheckWorld(found);
        }
        EXPECT_EQ(found, std::vector<std::string>{});
        // The pointers must still be set here, as hooks run during the takedown can roll, mutate
        // and report.
        Runtime::Reset();
        EXPECT_EQ(found, std::vector<std::string>{}) << "while the world was taken down";
        EXPECT_EQ(ObjectTable::LiveCount(), liveAtStart);
        EXPECT_EQ(TaskScheduler::RunningCount(), 0u);
        chaos = nullptr;
        nodes = nullptr;
        violations = nullptr;
    }
}

}  // namespace
}  // namespace quorin
