#include "platform/runtime/Lifecycle.h"

#include <memory>
#include <string>

#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Log.h"

namespace quorin {
namespace {

using BehaviourList = std::vector<Handle<NodeBehaviour>>;

// Walks take a snapshot of the behaviours they will visit, so a hook that adds, moves or
// destroys nodes cannot break the walk. Snapshots are borrowed from a pool and keep their
// capacity, so steady play does not allocate; walks may nest (a hook activating another node).
class Snapshot {
public:
    Snapshot() {
        if (Pool().empty()) {
            list_ = std::make_unique<BehaviourList>();
        } else {
            list_ = std::move(Pool().back());
            Pool().pop_back();
        }
    }
    ~Snapshot() {
        list_->clear();
        Pool().push_back(std::move(list_));
    }
    BehaviourList& operator*() { return *list_; }
    BehaviourList* operator->() { return list_.get(); }

private:
    static std::vector<std::unique_ptr<BehaviourList>>& Pool() {
        static std::vector<std::unique_ptr<BehaviourList>> pool;
        return pool;
    }
    std::unique_ptr<BehaviourList> list_;
};

struct LifecycleState {
    int buildDepth = 0;
    BehaviourList waitingForBuild;
    BehaviourList startQueue;
    BehaviourList frameList;
    bool frameListHasGaps = false;
    bool everyoneHeldDisabled = false;
};

LifecycleState& State() {
    static auto* state = new LifecycleState;  // immortal, like the object table
    return *state;
}

void CollectPreOrder(SceneNode& node, BehaviourList& out) {
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        if (auto* behaviour = dynamic_cast<NodeBehaviour*>(node.ComponentAt(i))) out.push_back(behaviour);
    }
    for (size_t i = 0; i < node.ChildCount(); ++i) CollectPreOrder(*node.Child(i), out);
}

// Children last to first, then the node's own behaviours last to first: the exact reverse of
// the activation order.
void CollectReversed(SceneNode& node, BehaviourList& out) {
    for (size_t i = node.ChildCount(); i-- > 0;) CollectReversed(*node.Child(i), out);
    for (size_t i = node.ComponentCount(); i-- > 0;) {
        if (auto* behaviour = dynamic_cast<NodeBehaviour*>(node.ComponentAt(i))) out.push_back(behaviour);
    }
}

// Runs one hook. A hook that throws is logged with its behaviour and node, and the frame goes
// on: one broken behaviour must not take the game down.
template <class Hook>
void RunHook(NodeBehaviour& behaviour, const char* hookName, Hook&& hook) {
    Handle<NodeBehaviour> alive(behaviour);  // taken first: the hook may destroy the behaviour
    TaskScheduler::StepScope step;           // and it may go on using its fields after that
    try {
        hook();
    } catch (...) {
        std::string what = CaughtErrorText();
        std::string where = alive ? std::string(behaviour.Type().name) +
                                        (behaviour.Node() ? " on " + behaviour.Node()->Name() : std::string())
                                  : std::string("A destroyed behaviour");
        Log::Error(where + " failed in " + hookName + ": " + what);
    }
}

}  // namespace

Lifecycle::BuildScope::BuildScope() { ++State().buildDepth; }

Lifecycle::BuildScope::~BuildScope() {
    LifecycleState& state = State();
    if (--state.buildDepth > 0) return;
    Snapshot waiting;
    waiting->swap(state.waitingForBuild);
    for (const Handle<NodeBehaviour>& handle : *waiting) {
        if (NodeBehaviour* behaviour = handle.get(); behaviour && !behaviour->created_) {
            behaviour->created_ = true;
            RunHook(*behaviour, "OnCreated", [&] { behaviour->OnCreated(); });
        }
        if (NodeBehaviour* behaviour = handle.get()) Refresh(*behaviour);
    }
}

void Lifecycle::BuildScope::Abandon() { State().waitingForBuild.clear(); }

Lifecycle::BuildPause::BuildPause() : depth_(State().buildDepth) {
    State().buildDepth = 0;
    waiting_.swap(State().waitingForBuild);
}

Lifecycle::BuildPause::~BuildPause() {
    LifecycleState& state = State();
    state.buildDepth = depth_;
    // Anything left waiting by a scope opened during the pause has already run; the build's own wait on.
    state.waitingForBuild.swap(waiting_);
}

void Lifecycle::Attached(NodeBehaviour& behaviour) {
    LifecycleState& state = State();
    if (state.buildDepth > 0) {
        state.waitingForBuild.push_back(&behaviour);
        return;
    }
    Handle<NodeBehaviour> handle(behaviour);
    behaviour.created_ = true;
    RunHook(behaviour, "OnCreated", [&] { behaviour.OnCreated(); });
    if (handle) Refresh(behaviour);
}

void Lifecycle::Refresh(NodeBehaviour& behaviour) {
    SceneNode* node = behaviour.Node();
    bool wanted = behaviour.created_ && !behaviour.destroying_ && behaviour.enabled_ && node &&
                  node->ActiveInHierarchy() && !State().everyoneHeldDisabled;
    if (wanted == behaviour.notifiedEnabled_) {
        // Tasks end with their node's activity, even for a behaviour that was already disabled.
        if (!wanted && behaviour.taskCount_ > 0 && !(node && node->ActiveInHierarchy())) behaviour.StopAllTasks();
        return;
    }
    if (wanted) {
        behaviour.notifiedEnabled_ = true;
        if (!behaviour.started_) {
            if (!behaviour.startQueued_) {
                behaviour.startQueued_ = true;
                State().startQueue.push_back(&behaviour);
            }
        } else {
            AddToFrameList(behaviour);
        }
        RunHook(behaviour, "OnEnabled", [&] { behaviour.OnEnabled(); });
    } else {
        Disable(behaviour);
    }
}

void Lifecycle::Disable(NodeBehaviour& behaviour) {
    Handle<NodeBehaviour> handle(behaviour);
    behaviour.notifiedEnabled_ = false;
    // The frame list drops it at the end of the frame stage; see RunFrameStage.
    State().frameListHasGaps = true;
    RunHook(behaviour, "OnDisabled", [&] { behaviour.OnDisabled(); });
    if (!handle) return;
    SceneNode* node = behaviour.Node();
    if (behaviour.destroying_ || !node || !node->ActiveInHierarchy()) behaviour.StopAllTasks();
}

void Lifecycle::RefreshSubtree(SceneNode& node, bool activating) {
    Snapshot targets;
    if (activating) {
        CollectPreOrder(node, *targets);
    } else {
        CollectReversed(node, *targets);
    }
    for (const Handle<NodeBehaviour>& handle : *targets) {
        if (NodeBehaviour* behaviour = handle.get()) Refresh(*behaviour);
    }
}

void Lifecycle::TearDown(NodeBehaviour& behaviour) {
    Handle<NodeBehaviour> handle(behaviour);
    behaviour.destroying_ = true;
    if (behaviour.notifiedEnabled_) Disable(behaviour);
    if (!handle || behaviour.destroyHookDone_) return;
    behaviour.destroyHookDone_ = true;
    behaviour.StopAllTasks();
    if (behaviour.created_) RunHook(behaviour, "OnDestroyed", [&] { behaviour.OnDestroyed(); });
    if (handle) behaviour.StopAllTasks();  // a destroyed hook cannot leave tasks behind
}

void Lifecycle::TearDownSubtree(SceneNode& node) {
    Snapshot targets;
    CollectReversed(node, *targets);
    // Every disabled hook of the subtree runs before the first destroyed hook.
    for (const Handle<NodeBehaviour>& handle : *targets) {
        if (NodeBehaviour* behaviour = handle.get()) {
            behaviour->destroying_ = true;
            if (behaviour->notifiedEnabled_) Disable(*behaviour);
        }
    }
    for (const Handle<NodeBehaviour>& handle : *targets) {
        if (NodeBehaviour* behaviour = handle.get()) TearDown(*behaviour);
    }
}

bool Lifecycle::SubtreeTornDown(SceneNode& node) { return CountNotTornDown(node) == 0; }

size_t Lifecycle::CountNotTornDown(SceneNode& node) {
    size_t count = 0;
    node.VisitSubtree([&](SceneNode& part) {
        for (size_t i = 0; i < part.ComponentCount(); ++i) {
            auto* behaviour = dynamic_cast<NodeBehaviour*>(part.ComponentAt(i));
            if (behaviour && !behaviour->destroyHookDone_) ++count;
        }
    });
    return count;
}

void Lifecycle::QuitSubtree(SceneNode& node) {
    Snapshot targets;
    CollectPreOrder(node, *targets);
    for (const Handle<NodeBehaviour>& handle : *targets) {
        if (NodeBehaviour* behaviour = handle.get(); behaviour && behaviour->created_)
            RunHook(*behaviour, "OnApplicationQuit", [&] { behaviour->OnApplicationQuit(); });
    }
}

void Lifecycle::HoldEveryoneDisabled(bool held) { State().everyoneHeldDisabled = held; }

void Lifecycle::RunStartStage() {
    LifecycleState& state = State();
    // Behaviours enabled by a start hook start in this same stage.
    for (size_t i = 0; i < state.startQueue.size(); ++i) {
        NodeBehaviour* behaviour = state.startQueue[i].get();
        if (!behaviour) continue;
        behaviour->startQueued_ = false;
        if (!behaviour->notifiedEnabled_ || behaviour->started_) continue;
        Handle<NodeBehaviour> handle(behaviour);
        behaviour->started_ = true;
        RunHook(*behaviour, "OnStart", [&] { behaviour->OnStart(); });
        if (handle && behaviour->notifiedEnabled_) AddToFrameList(*behaviour);
    }
    state.startQueue.clear();
}

void Lifecycle::RunFrameStage() {
    LifecycleState& state = State();
    size_t count = state.frameList.size();  // behaviours that join now run from the next frame
    for (size_t i = 0; i < count; ++i) {
        NodeBehaviour* behaviour = state.frameList[i].get();
        if (!behaviour || !behaviour->notifiedEnabled_) continue;
        Handle<NodeBehaviour> handle(behaviour);
        RunHook(*behaviour, "OnFrame", [&] { behaviour->OnFrame(); });
        if (handle && !behaviour->Type().hasFrameHook) state.frameListHasGaps = true;
    }
    if (!state.frameListHasGaps) return;
    // Disabled, destroyed and idle behaviours leave now, keeping the others in order. Leaving
    // only here means a behaviour hidden and shown again in one frame keeps its place and its
    // frame hook.
    size_t kept = 0;
    for (size_t i = 0; i < state.frameList.size(); ++i) {
        NodeBehaviour* behaviour = state.frameList[i].get();
        if (!behaviour) continue;
        if (!behaviour->notifiedEnabled_ || !behaviour->Type().hasFrameHook) {
            behaviour->frameListIndex_ = UINT32_MAX;
            continue;
        }
        behaviour->frameListIndex_ = static_cast<uint32_t>(kept);
        state.frameList[kept++] = state.frameList[i];
    }
    state.frameList.resize(kept);
    state.frameListHasGaps = false;
}

size_t Lifecycle::FrameListSize() { return State().frameList.size(); }

void Lifecycle::AddToFrameList(NodeBehaviour& behaviour) {
    // Still there from before a disable in this frame: it keeps its place.
    if (behaviour.frameListIndex_ != UINT32_MAX || !behaviour.Type().hasFrameHook) return;
    LifecycleState& state = State();
    behaviour.frameListIndex_ = static_cast<uint32_t>(state.frameList.size());
    state.frameList.push_back(&behaviour);
}

void Lifecycle::Reset() {
    LifecycleState& state = State();
    state.waitingForBuild.clear();
    state.startQueue.clear();
    state.frameList.clear();
    state.frameListHasGaps = false;
}

}  // namespace quorin
