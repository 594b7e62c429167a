#include "platform/runtime/Scene.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/runtime/Lifecycle.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/RelativeName.h"

namespace quorin {
namespace {

struct HandlerEntry {
    int id;
    SceneManager::LoadedHandler handler;
};

struct SceneState {
    std::unique_ptr<Scene> active = std::make_unique<Scene>("");
    std::unique_ptr<Scene> kept = std::make_unique<Scene>("Kept");
    Scene* building = nullptr;
    std::optional<std::string> pendingLoad;
    std::map<std::string, SceneManager::Builder, std::less<>> builders;
    std::vector<std::filesystem::path> folders;
    std::vector<HandlerEntry> handlers;
    int nextHandlerId = 0;
};

// Immortal on purpose: nothing is freed during static destruction at exit, when the other
// runtime tables may already be gone. Shutdown has emptied the scenes by then.
SceneState& State() {
    static auto* state = new SceneState;
    return *state;
}

// Apart from the scene state: a reset of the scenes keeps the way files are read.
SceneManager::FileBuilder& FileBuilderSet() {
    static auto* builder = new SceneManager::FileBuilder;
    return *builder;
}

// A hook that makes a new root each time one goes would keep a teardown busy for ever.
constexpr int kTeardownRounds = 100;

// Destroys the chosen roots of the scenes, in rounds: each round takes the roots there at its
// start, the first scene's first, each scene's newest first. False, with the names of the
// roots left in `left`, when chosen roots remain after the last round.
bool DestroyRootsOf(std::initializer_list<Scene*> scenes, const std::function<bool(SceneNode&)>& chosen,
                    std::string& left) {
    std::vector<Handle<SceneNode>> round;
    for (int rounds = 0; rounds <= kTeardownRounds; ++rounds) {
        round.clear();
        for (Scene* scene : scenes) {
            for (size_t i = scene->RootCount(); i-- > 0;) {
                if (!chosen || chosen(*scene->Root(i))) round.emplace_back(scene->Root(i));
            }
        }
        if (round.empty()) return true;
        if (rounds == kTeardownRounds) break;
        for (const Handle<SceneNode>& root : round) DestroyImmediate(root.get());
    }
    for (const Handle<SceneNode>& root : round) {
        if (!root) continue;
        if (!left.empty()) left += ", ";
        left += root->Name();
    }
    return false;
}

}  // namespace

bool SceneManager::DestroyRoots(const std::function<bool(SceneNode&)>& chosen) {
    SceneState& state = State();
    std::string left;
    if (DestroyRootsOf({state.active.get(), state.kept.get()}, chosen, left)) return true;
    Log::Error("The world could not be taken down: after " + std::to_string(kTeardownRounds) +
               " rounds, hooks still make new roots as others go; left without hooks: " + left);
    return false;
}

Scene::~Scene() {
    // Roots still here were never shown to behaviours (a failed build) or are taken down with
    // the program; free children before parents as usual.
    while (!roots_.empty()) roots_.PopBack();
}

SceneNode* Scene::FindRoot(std::string_view name) const {
    for (const auto& root : roots_) {
        if (root->Name() == name) return root.get();
    }
    return nullptr;
}

void SceneManager::RegisterBuilder(std::string name, Builder builder) {
    State().builders[std::move(name)] = std::move(builder);
}

void SceneManager::AddSceneFolder(std::filesystem::path folder) { State().folders.push_back(std::move(folder)); }

void SceneManager::SetFileBuilder(FileBuilder builder) { FileBuilderSet() = std::move(builder); }

void SceneManager::LoadScene(std::string name) { State().pendingLoad = std::move(name); }

Scene& SceneManager::ActiveScene() { return *State().active; }
Scene& SceneManager::KeptScene() { return *State().kept; }

Scene& SceneManager::SceneForNewRoots() {
    SceneState& state = State();
    return state.building ? *state.building : *state.active;
}

int SceneManager::AddSceneLoadedHandler(LoadedHandler handler) {
    SceneState& state = State();
    state.handlers.push_back({++state.nextHandlerId, std::move(handler)});
    return state.nextHandlerId;
}

void SceneManager::RemoveSceneLoadedHandler(int id) {
    std::erase_if(State().handlers, [id](const HandlerEntry& entry) { return entry.id == id; });
}

void SceneManager::ForEachLoadedRoot(const std::function<void(SceneNode&)>& visit) {
    SceneState& state = State();
    for (Scene* scene : {state.active.get(), state.kept.get()}) {
        for (size_t i = 0; i < scene->RootCount(); ++i) visit(*scene->Root(i));
    }
}

SceneNode* SceneManager::FindNode(std::string_view name) {
    SceneNode* found = nullptr;
    ForEachLoadedRoot([&](SceneNode& root) {
        if (found) return;
        root.VisitSubtree([&](SceneNode& node) {
            if (!found && node.ActiveInHierarchy() && node.Name() == name) found = &node;
        });
    });
    return found;
}

bool SceneManager::Build(const std::string& name, Scene& scene) {
    SceneState& state = State();
    if (auto builder = state.builders.find(name); builder != state.builders.end()) {
        try {
            builder->second(scene);
            return true;
        } catch (...) {
            Log::Error("Scene " + name + " could not be loaded: " + CaughtErrorText());
        }
        return false;
    }
    // Names come from data too (button bindings); a file is looked up inside the folders only.
    if (!IsSafeRelativeName(name)) {
        Log::Error("Scene " + name + " could not be loaded: the name is not that of a file inside the scene folders");
        return false;
    }
    for (const auto& folder : state.folders) {
        std::filesystem::path file = folder / (name + ".json");
        if (!std::filesystem::exists(file)) continue;
        std::string error;
        if (!FileBuilderSet()) {
            Log::Error("Scene " + name + " could not be loaded: this program reads no scene files");
            return false;
        }
        if (FileBuilderSet()(file, error)) return true;
        Log::Error("Scene " + name + " could not be loaded: " + error);
        return false;
    }
    Log::Error("Scene " + name + " could not be loaded: no builder and no file " + name + ".json in the scene folders");
    return false;
}

void SceneManager::ProcessPendingLoad() {
    SceneState& state = State();
    if (!state.pendingLoad) return;
    std::string name = std::move(*state.pendingLoad);
    state.pendingLoad.reset();

    auto scene = std::make_unique<Scene>(name);
    {
        Lifecycle::BuildScope build;
        state.building = scene.get();
        bool built = Build(name, *scene);
        state.building = nullptr;
        if (!built) {
            build.Abandon();
            return;  // the half-built scene is freed without any hook having run
        }
        // The old scene goes before the new one comes to life. Its hooks run as at any other
        // time: a manager that one of them asks for is created (and kept) at once.
        {
            Lifecycle::BuildPause pause;
            std::string left;
            if (!DestroyRootsOf({state.active.get()}, {}, left)) {
                Log::Error("Scene " + state.active->Name() + " could not be taken down: after " +
                           std::to_string(kTeardownRounds) +
                           " rounds, hooks still make new roots as others go; left without hooks: " + left);
            }
        }
        std::swap(state.active, scene);
    }
    // `scene` now holds the emptied old scene; kept nodes moved out of it long ago.
    std::vector<HandlerEntry> handlers = state.handlers;
    for (const HandlerEntry& entry : handlers) {
        bool stillRegistered = std::any_of(state.handlers.begin(), state.handlers.end(),
                                           [&](const HandlerEntry& e) { return e.id == entry.id; });
        if (!stillRegistered) continue;
        // A failing handler is game code like any hook: logged, and the others still hear of the load.
        try {
            entry.handler(*state.active);
        } catch (...) {
            Log::Error("A scene-loaded handler of scene " + state.active->Name() + " failed: " + CaughtErrorText());
        }
    }
}

void SceneManager::Reset() {
    SceneState& state = State();
    // Roots a teardown gave up on are freed here without hooks, children before parents.
    state.active = std::make_unique<Scene>("");
    state.kept = std::make_unique<Scene>("Kept");
    state.building = nullptr;
    state.pendingLoad.reset();
    state.builders.clear();
    state.folders.clear();
    state.handlers.clear();
}

}  // namespace quorin
