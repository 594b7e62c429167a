#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

// A loaded scene: a name and its root nodes, in creation order.
class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    size_t RootCount() const { return roots_.size(); }
    SceneNode* Root(size_t index) const { return roots_[index]; }
    SceneNode* FindRoot(std::string_view name) const;

private:
    friend class SceneNode;
    friend class SceneManager;
    friend SceneNode* Instantiate(const SceneNode&, SceneNode*);
    std::string name_;
    SiblingList roots_;
};

// The loaded scenes: the current one and the scene of nodes kept across loads. A load by
// name takes effect at the start of the next frame: the new scene is built whole (from a
// registered builder, or else from "<name>.json" in a scene folder, read by the file builder
// that the scene data module sets at start-up), the old one is
// destroyed except for kept nodes, the new behaviours run their created and enabled hooks,
// and then the scene-loaded handlers run. A scene that fails to build is logged and the
// current scene stays.
class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;
    using LoadedHandler = std::function<void(Scene&)>;
    // Builds the nodes that a scene file describes; false and the reason when it cannot.
    using FileBuilder = std::function<bool(const std::filesystem::path& file, std::string& error)>;

    // A builder makes the scene's nodes with SceneNode::Create; hooks wait until it returns.
    static void RegisterBuilder(std::string name, Builder builder);
    static void AddSceneFolder(std::filesystem::path folder);
    // Set once, when the program starts; a reset keeps it.
    static void SetFileBuilder(FileBuilder builder);
    static void LoadScene(std::string name);

    static Scene& ActiveScene();
    static Scene& KeptScene();

    // Handlers run after every completed load, in the order they were added; a handler may
    // remove itself (or others) while it runs. Returns the id for removal.
    static int AddSceneLoadedHandler(LoadedHandler handler);
    static void RemoveSceneLoadedHandler(int id);

    // The first behaviour of class T that is enabled on an active node, searching the
    // current scene and then the kept nodes, depth first.
    template <class T>
    static T* FindFirstBehaviour() {
        T* found = nullptr;
        ForEachLoadedRoot([&](SceneNode& root) {
            if (!found) found = FindEnabledIn<T>(root);
        });
        return found;
    }
    // The first active node of that name anywhere in the loaded scenes.
    static SceneNode* FindNode(std::string_view name);
    static void ForEachLoadedRoot(const std::function<void(SceneNode&)>& visit);

    // Frame loop and teardown.
    static void ProcessPendingLoad();
    // Destroys the roots of both loaded scenes that `chosen` picks (every root when empty),
    // the current scene first and each newest first. Roots that hooks make meanwhile go in
    // further rounds; roots still there after the last round are logged by name as an error,
    // and the answer is false.
    static bool DestroyRoots(const std::function<bool(SceneNode&)>& chosen = {});
    // Forgets the scene sources and handlers and frees whatever roots are left without hooks
    // (world teardown, after DestroyRoots).
    static void Reset();
    // The scene that a root made by SceneNode::Create joins (the one being built during a load).
    static Scene& SceneForNewRoots();

private:
    template <class T>
    static T* FindEnabledIn(SceneNode& node) {
        if (!node.ActiveInHierarchy()) return nullptr;
        for (size_t i = 0; i < node.ComponentCount(); ++i) {
            auto* typed = dynamic_cast<T*>(node.ComponentAt(i));
            if (typed && typed->Enabled()) return typed;
        }
        for (size_t i = 0; i < node.ChildCount(); ++i) {
            if (T* found = FindEnabledIn<T>(*node.Child(i))) return found;
        }
        return nullptr;
    }
    static bool Build(const std::string& name, Scene& scene);
};

}  // namespace quorin
