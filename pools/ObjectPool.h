#pragma once

#include <map>
#include <string>

#include "core/Singleton.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/SceneNode.h"
#include "platform/scene/Prefab.h"
#include "pools/NodeQueue.h"

namespace quorin {

// Idle copies of small, often repeated nodes (falling keys, score digits), one queue per
// template, keyed by the template's name. Idle nodes are inactive children of the pool's own
// node, so they survive scene loads with it. Reuse only moves nodes between the pool and their
// users and toggles them; cloning happens up front in Initialize, or when a queue runs dry.
//
// Nodes handed out are not tracked: the pool owns a node again only once it comes back through
// ReturnObject. A clear (and disabling the pool) forgets every key; templates must then be
// initialised again, and a node handed out before comes back to no pool and is destroyed.
class ObjectPool : public Singleton<ObjectPool> {
public:
    // Declared for the game's tuning, but it limits nothing: a dry queue always clones and a
    // returned node is always queued, so no pool is ever full.
    static constexpr int maxPoolSize = 50;

    // Template name -> its idle nodes, oldest first.
    std::map<std::string, NodeQueue, std::less<>> poolDictionary;

    // Makes the template's pool with `initialSize` inactive clones (none for 0 or less). A
    // template whose name already has a pool adds nothing, whatever the size.
    void Initialize(const Prefab& prefab, int initialSize);
    // True once the template's name has a pool, an empty one included.
    bool IsInitialized(const Prefab& prefab) const;
    // The oldest idle node, made active, still under the pool's node (the caller reparents
    // it); a fresh clone, keeping the template's active flag, when the queue is empty. Nothing
    // for an absent template, and a warning and nothing for one without a pool.
    SceneNode* GetObject(const Prefab& prefab);
    // Takes a node back, inactive and under the pool's node with its local placement reset,
    // into the queue named by its name without "(Clone)". A node without a pool is warned
    // about and destroyed at the end of the frame.
    void ReturnObject(Handle<SceneNode> obj);
    // Destroys every idle node at the end of the frame and forgets every key.
    void ClearPool();
    // The same, destroying the idle nodes at once.
    void ClearPoolImmediate();

protected:
    void OnDisabled() override;
    void OnDestroyed() override;
};

}  // namespace quorin
