#include "pools/ObjectPool.h"

#include <string_view>
#include <utility>

#include "core/App.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(ObjectPool);
QUORIN_APP_FIELD(ObjectPool);

namespace {

constexpr std::string_view kCloneMark = "(Clone)";

std::string WithoutCloneMarks(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        size_t found = name.find(kCloneMark, at);
        if (found == std::string_view::npos) found = name.size();
        key.append(name.substr(at, found - at));
        at = found + (found < name.size() ? kCloneMark.size() : 0);
    }
    return key;
}

}  // namespace

void ObjectPool::Initialize(const Prefab& prefab, int initialSize) {
    if (!prefab) return;
    const std::string key = prefab.Name();
    if (poolDictionary.contains(key)) return;
    poolDictionary.emplace(key, NodeQueue{});
    for (int i = 0; i < initialSize && prefab; ++i) {
        Handle<SceneNode> clone = prefab.Instantiate();
        if (clone) clone->SetActive(false);
        if (!clone) continue;  // its own hooks ended it, as it was made or hidden
        clone->SetName(key);
        clone->SetParent(Node(), false);
        // Looked up again: the clone's hooks may have cleared the pool meanwhile.
        auto pool = poolDictionary.find(key);
        if (pool == poolDictionary.end()) {
            Destroy(clone.get());
            return;
        }
        pool->second.Enqueue(clone);
    }
}

bool ObjectPool::IsInitialized(const Prefab& prefab) const {
    return prefab && poolDictionary.contains(prefab.Name());
}

SceneNode* ObjectPool::GetObject(const Prefab& prefab) {
    if (!prefab) return nullptr;
    auto pool = poolDictionary.find(prefab.Name());
    if (pool == poolDictionary.end()) {
        Log::Warning("对象池已满或未找到对应预制体: " + prefab.Name());
        return nullptr;
    }
    while (pool != poolDictionary.end() && !pool->second.Empty()) {
        Handle<SceneNode> idle = pool->second.Dequeue();
        // Something else destroyed it while it waited; the next one serves.
        if (!idle || idle->IsDestroyQueued()) continue;
        idle->SetActive(true);
        if (idle) return idle.get();
        // Its enabled hooks ended it, and may have changed the pools too.
        if (!prefab) return nullptr;
        pool = poolDictionary.find(prefab.Name());
    }
    // A dry queue: a fresh clone, not queued, keeping the template's active flag.
    std::string name = prefab.Name();
    Handle<SceneNode> clone = prefab.Instantiate();
    if (!clone) return nullptr;
    clone->SetName(std::move(name));
    // Under a hidden pool node the move runs the clone's disabled hooks, which may end it.
    clone->SetParent(Node(), false);
    return clone.get();
}

void ObjectPool::ReturnObject(Handle<SceneNode> obj) {
    if (!obj) return;
    obj->SetActive(false);
    // Its disabled hooks may have ended it.
    if (!obj) return;
    obj->SetParent(Node(), false);
    // The move is refused for a node that is being destroyed or that holds the pool itself
    // (logged by the runtime); such a node is not ours to keep.
    if (obj->Parent() != Node()) return;
    obj->SetLocalScale({1, 1, 1});
    obj->SetLocalPosition({0, 0, 0});
    obj->SetLocalRotation(0);

    // Steady play returns nodes named exactly after their key; only plain clones pay for the
    // renaming.
    const bool namedAsClone = obj->Name().find(kCloneMark) != std::string::npos;
    auto pool = namedAsClone ? poolDictionary.find(WithoutCloneMarks(obj->Name())) : poolDictionary.find(obj->Name());
    if (pool == poolDictionary.end()) {
        Log::Warning("无法找到对象池，无法返回对象：" + WithoutCloneMarks(obj->Name()));
        Destroy(obj.get());
        return;
    }
    // Idle nodes carry their key as their name, whoever cloned them.
    if (namedAsClone) obj->SetName(pool->first);
    // A node handed back twice would later be handed out twice.
    if (!pool->second.Contains(*obj)) pool->second.Enqueue(obj);
}

void ObjectPool::ClearPool() {
    for (auto& [key, queue] : poolDictionary) {
        while (!queue.Empty()) Destroy(queue.Dequeue().get());
    }
    poolDictionary.clear();
}

void ObjectPool::ClearPoolImmediate() {
    // Taken out first: the destroyed hooks of the idle nodes may call back into the pool.
    auto cleared = std::move(poolDictionary);
    poolDictionary.clear();
    for (auto& [key, queue] : cleared) {
        while (!queue.Empty()) DestroyImmediate(queue.Dequeue().get());
    }
}

void ObjectPool::OnDisabled() { ClearPool(); }

void ObjectPool::OnDestroyed() {
    if (!poolDictionary.empty()) ClearPoolImmediate();
}

}  // namespace quorin
