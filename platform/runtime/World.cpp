#include "platform/runtime/World.h"

#include <array>
#include <string>
#include <vector>

#include "platform/runtime/FrameClock.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Lifecycle.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/NumberText.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Scene.h"

namespace quorin {
namespace {

constexpr size_t kPartCount = static_cast<size_t>(WorldPart::DataFolders) + 1;

struct WorldState {
    bool tearingDown = false;
    uint64_t generation = 0;
    std::vector<Handle<NodeBehaviour>> managers;  // in creation order
    std::array<std::function<void()>, kPartCount> parts;
};

// Immortal, like the other runtime tables: services attach during static initialisation.
WorldState& State() {
    static auto* state = new WorldState;
    return *state;
}

void Forget(WorldPart part) {
    if (const auto& forget = State().parts[static_cast<size_t>(part)]) forget();
}

// The live managers, newest first.
std::vector<Handle<NodeBehaviour>> ManagersNewestFirst() {
    std::vector<Handle<NodeBehaviour>> managers;
    const auto& all = State().managers;
    for (size_t i = all.size(); i-- > 0;) {
        if (all[i]) managers.push_back(all[i]);
    }
    return managers;
}

bool CarriesAManager(SceneNode& root) {
    for (const Handle<NodeBehaviour>& manager : State().managers) {
        if (NodeBehaviour* live = manager.get(); live && live->Node() && live->Node()->Root() == &root) return true;
    }
    return false;
}

void DisableEveryBehaviour() {
    // Nodes of the scenes first, newest root first; the managers they talk to stay enabled.
    std::vector<Handle<SceneNode>> roots;
    for (Scene* scene : {&SceneManager::ActiveScene(), &SceneManager::KeptScene()}) {
        for (size_t i = scene->RootCount(); i-- > 0;) {
            if (!CarriesAManager(*scene->Root(i))) roots.emplace_back(scene->Root(i));
        }
    }
    for (const Handle<SceneNode>& root : roots) {
        if (SceneNode* live = root.get()) Lifecycle::RefreshSubtree(*live, false);
    }
    for (const Handle<NodeBehaviour>& manager : ManagersNewestFirst()) {
        if (NodeBehaviour* live = manager.get(); live && live->Node())
            Lifecycle::RefreshSubtree(*live->Node()->Root(), false);
    }
}

void DestroyManagers() {
    for (const Handle<NodeBehaviour>& manager : ManagersNewestFirst()) {
        if (NodeBehaviour* live = manager.get(); live && live->Node()) DestroyImmediate(live->Node()->Root());
    }
    State().managers.clear();
}

// The whole order of a teardown. Each step may rely on everything after it still being there.
void TearDown(bool quitting) {
    WorldState& state = State();
    // 1. The application ends: everyone hears it while the world is whole.
    if (quitting) SceneManager::ForEachLoadedRoot([](SceneNode& root) { Lifecycle::QuitSubtree(root); });

    // 2. Every behaviour is disabled, managers last, so listeners leave a bus that still lives.
    state.tearingDown = true;
    Lifecycle::HoldEveryoneDisabled(true);
    DisableEveryBehaviour();
    // 3. and 4. The scene nodes go, then the managers, newest first.
    const bool nodesWent = SceneManager::DestroyRoots([](SceneNode& root) { return !CarriesAManager(root); });
    DestroyManagers();
    // What the managers' hooks made as they went; after a teardown that gave up, what is left
    // is freed without hooks with the scenes.
    if (nodesWent) SceneManager::DestroyRoots();
    Lifecycle::HoldEveryoneDisabled(false);

    // 5. Nothing may answer into the next world; the frame loop and scene sources start empty.
    Forget(WorldPart::HttpRequests);
    TaskScheduler::Reset();
    Lifecycle::Reset();
    Runtime::ForgetFrameLoop();
    FrameClock::Reset();
    SceneManager::Reset();
    // 6. The services, each after the ones that use it.
    Forget(WorldPart::AudioOutputs);
    Forget(WorldPart::Assets);
    Forget(WorldPart::AssetArchives);
    Forget(WorldPart::HostClasses);
    Forget(WorldPart::Preferences);
    Forget(WorldPart::Settings);
    Forget(WorldPart::DataFolders);
    // 7. The values every program starts with.
    Random::UseStartSeed();
    NumberText::SetDecimalSeparator(".");

    ++state.generation;
    state.tearingDown = false;
}

}  // namespace

void World::Shutdown() { TearDown(true); }
void World::Reset() { TearDown(false); }

bool World::TearingDown() { return State().tearingDown; }
uint64_t World::Generation() { return State().generation; }

void World::AddManager(NodeBehaviour& manager) {
    auto& managers = State().managers;
    std::erase_if(managers, [](const Handle<NodeBehaviour>& each) { return !each; });
    managers.emplace_back(manager);
}

void World::Attach(WorldPart part, std::function<void()> forget) {
    auto& slot = State().parts[static_cast<size_t>(part)];
    if (slot) Log::Error("Two services forget the same part of the world; the second replaces the first");
    slot = std::move(forget);
}

}  // namespace quorin
