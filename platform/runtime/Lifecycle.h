#pragma once

#include <vector>

#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

// The runtime's side of the behaviour hooks: which hook runs when, the start queue and the
// frame list. Game code never calls this; it sees the hooks arrive.
class Lifecycle {
public:
    // While a build scope lives (a scene load, a clone), new behaviours wait; when the
    // outermost scope closes they run OnCreated, then OnEnabled where active, in the order
    // they were added (parents before children).
    class BuildScope {
    public:
        BuildScope();
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;
        // Drops the waiting behaviours without running hooks (a failed build).
        void Abandon();
    };

    // Lets hooks run at once inside a build scope, while the behaviours the build made keep
    // waiting for it (the old scene is taken down in the middle of a scene load).
    class BuildPause {
    public:
        BuildPause();
        ~BuildPause();
        BuildPause(const BuildPause&) = delete;
        BuildPause& operator=(const BuildPause&) = delete;

    private:
        int depth_;
        std::vector<Handle<NodeBehaviour>> waiting_;
    };

    static void Attached(NodeBehaviour& behaviour);
    // Brings one behaviour's hooks in line with its enabled flag and its node's activity.
    static void Refresh(NodeBehaviour& behaviour);
    // Refreshes every behaviour of a subtree whose activity just changed.
    static void RefreshSubtree(SceneNode& node, bool activating);
    // Runs the disabled and destroyed hooks of a subtree that is about to be freed.
    static void TearDownSubtree(SceneNode& node);
    static void TearDown(NodeBehaviour& behaviour);
    // True when every behaviour of the subtree has had its destroyed hook.
    static bool SubtreeTornDown(SceneNode& node);
    // Behaviours of the subtree still waiting for their destroyed hook.
    static size_t CountNotTornDown(SceneNode& node);
    static void QuitSubtree(SceneNode& node);
    // While held (the world's teardown), no behaviour is enabled: a refresh only disables, and
    // behaviours made meanwhile get their created hook and nothing more until they go.
    static void HoldEveryoneDisabled(bool held);

    static void RunStartStage();
    static void RunFrameStage();
    // Entries in the frame list (disabled ones leave at the end of the frame stage).
    static size_t FrameListSize();
    static void Reset();

private:
    static void AddToFrameList(NodeBehaviour& behaviour);
    static void Disable(NodeBehaviour& behaviour);
};

}  // namespace quorin
