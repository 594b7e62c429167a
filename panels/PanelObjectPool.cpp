/*
 * Serves panel instances by name out of the queues in panelPools. A request looks at the front of
 * the name's queue; without a living front it goes through an archive load, a template load and a
 * clone, which is queued inactive before the callback gets it. Recycling is a delayed task that
 * queues the panel again, and the trimming calls walk the queues and destroy nodes. Hooks and
 * waits can end a node or the pool midway, so handles are tested again after such steps.
 */
#include "panels/PanelObjectPool.h"

#include <string>
#include <utility>

#include "assets/AssetBundleManager.h"
#include "core/App.h"
#include "platform/assets/AssetArchive.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/scene/NodeTemplate.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(PanelObjectPool);
QUORIN_APP_FIELD(PanelObjectPool);

namespace {

void LogPanelLoadFailure(std::string_view panelName) {
    Log::Error("Failed to load panel from AssetBundle: " + std::string(panelName));
}

}  // namespace

void PanelObjectPool::InstantiatePanel(std::string_view bundlePath, std::string_view panelName,
                                       Handle<SceneNode> parent, PanelCallback onPanelInstantiated) {
    if (panelName.empty()) {
        Log::Warning("Failed to instantiate panel: invalid resource path");
        return;
    }
    auto pooled = panelPools.find(panelName);
    if (pooled != panelPools.end() && !pooled->second.Empty()) {
        Handle<SceneNode> front = pooled->second.At(0);
        if (front) {
            if (front->ActiveSelf()) Log::Warning("An active panel instance already exists. Reusing existing instance.");
            if (onPanelInstantiated) onPanelInstantiated(front.get());
            return;
        }
        // The instance every request got is gone: the name starts over with a fresh load.
        panelPools.erase(pooled);
    }
    LoadPanelAssetBundle(bundlePath, panelName, parent, std::move(onPanelInstantiated));
}

void PanelObjectPool::LoadPanelAssetBundle(std::string_view bundlePath, std::string_view panelName,
                                           Handle<SceneNode> parent, PanelCallback onPanelInstantiated) {
    LoadPanelFromAssetBundle(bundlePath, panelName, parent,
                             [name = std::string(panelName), onPanelInstantiated = std::move(onPanelInstantiated)](
                                 SceneNode* panelInstance) {
                                 if (!panelInstance) LogPanelLoadFailure(name);
                                 if (onPanelInstantiated) onPanelInstantiated(panelInstance);
                             });
}

void PanelObjectPool::LoadPanelFromAssetBundle(std::string_view bundlePath, std::string_view panelName,
                                               Handle<SceneNode> parent, PanelCallback callback) {
    // Both names are copied into strings, since the views may not outlive this call. The inner
    // callback copies its captures once more, because it can run after the outer one has been
    // released.
    App::ABMgr()->LoadAssetBundle(
        bundlePath, [self = Handle<PanelObjectPool>(this), path = std::string(bundlePath),
                     name = std::string(panelName), parent, callback = std::move(callback)](AssetArchive* archive) {
            // A captured raw pointer would dangle if the pool ended during the load; the handle
            // tests false instead.
            if (!self) return;
            if (!archive) {
                Log::Error("Failed to load AssetBundle: " + path);
                if (callback) callback(nullptr);
                return;
            }
            archive->LoadAsync(name, AssetKind::NodeTemplate, [self, name, parent, callback](Asset* asset) {
                if (!self) return;
                // The cast gives null for a missing asset as well as for one of another type, so
                // one test covers both failures.
                auto* panelTemplate = dynamic_cast<NodeTemplate*>(asset);
                if (!panelTemplate) {
                    LogPanelLoadFailure(name);
                    if (callback) callback(nullptr);
                    return;
                }
                Handle<SceneNode> clone = panelTemplate->Instantiate(parent.get());
                // The clone's own hooks may end it, or the pool, as it is made and hidden.
                if (clone && self) self->AddPanelToPool(name, clone);
                if (!self) return;
                // Called after the clone is queued, so a request for the same name made inside the
                // callback already finds an entry in the pool.
                if (callback) callback(clone.get());
            });
        });
}

void PanelObjectPool::AddPanelToPool(std::string_view panelName, Handle<SceneNode> panelInstance) {
    if (!panelInstance) return;
    if (!panelPools.contains(panelName)) panelPools.emplace(std::string(panelName), NodeQueue{});
    panelInstance->SetActive(false);
    // Looked up again: the disabled hooks may have changed the pools.
    auto pooled = panelPools.find(panelName);
    if (pooled == panelPools.end()) pooled = panelPools.emplace(std::string(panelName), NodeQueue{}).first;
    pooled->second.Enqueue(panelInstance);
}

void PanelObjectPool::RecyclePanel(Handle<SceneNode> panel, float delay) {
    if (!panel) {
        Log::Warning("Failed to recycle panel: panel is null");
        return;
    }
    StartTask(ExecutePut(panel, delay));
}

FrameTask PanelObjectPool::ExecutePut(Handle<SceneNode> panel, float delay) {
    // The coroutine holds its own copy of the handle, so it can tell after the wait whether the
    // node was destroyed meanwhile.
    co_await WaitSeconds(delay);
    if (!panel) co_return;
    panel->SetActive(false);
    // Its disabled hooks may have ended it.
    if (!panel) co_return;
    // Uses the node's name, which for a clone of "PanelTips" is "PanelTips(Clone)". The entry
    // AddPanelToPool made under "PanelTips" stays where it is, and that one answers the next
    // request.
    auto pooled = panelPools.find(panel->Name());
    if (pooled == panelPools.end()) pooled = panelPools.emplace(panel->Name(), NodeQueue{}).first;
    panel->SetParent(nullptr, true);
    NodeQueue& queue = pooled->second;
    // Tested before the new entry goes in: with a limit of 100, a queue of 99 grows to 100, and a
    // queue of 100 loses one and gains one. The limit has to be above 0, or an empty queue would
    // be dequeued.
    if (queue.Count() >= static_cast<size_t>(maxPoolSize)) {
        Handle<SceneNode> oldest = queue.Dequeue();
        // Other entries of the destroyed node stay queued and read as absent, which is why
        // InstantiatePanel tests the front it finds.
        if (oldest != panel) Destroy(oldest.get());
    }
    queue.Enqueue(panel);
}

bool PanelObjectPool::IsInPanelPool(const SceneNode* panel) const {
    if (!panel) return false;
    // Goes through every queue instead of looking up a name, since a node can stand under its
    // panel name, its node name or both.
    for (const auto& [key, queue] : panelPools) {
        if (queue.Contains(*panel)) return true;
    }
    return false;
}

void PanelObjectPool::CheckAndCleanPool() {
    size_t entries = 0;
    for (const auto& [key, queue] : panelPools) entries += queue.Count();
    // Entries count, not nodes: one panel queued once when cloned and recycled 99 times gives 1 +
    // 99 = 100, enough to start trimming at the default limit.
    if (entries >= static_cast<size_t>(maxPoolSize)) CleanPool(objectsToRemove);
}

void PanelObjectPool::CleanPool(int countToRemove) {
    if (countToRemove <= 0) return;
    for (auto& [key, queue] : panelPools) {
        // An empty queue ends the loop early: with 10 to remove, a queue of 3 loses all 3 and a
        // queue of 25 keeps 15.
        for (int removed = 0; removed < countToRemove && !queue.Empty(); ++removed) Destroy(queue.Dequeue().get());
    }
}

void PanelObjectPool::CleanPoolAll() {
    for (auto& [key, queue] : panelPools) {
        while (!queue.Empty()) {
            // Looks before dequeuing, so an active front keeps its place. For entries that are
            // inactive, destroyed, active, inactive, the first two are taken off and the last two
            // stay.
            Handle<SceneNode> front = queue.At(0);
            if (front && front->ActiveSelf()) break;
            queue.Dequeue();
            Destroy(front.get());
        }
    }
}

}  // namespace quorin
