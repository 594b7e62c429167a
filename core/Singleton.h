#pragma once

#include <string>

#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/runtime/TypeName.h"

namespace quorin {

// Base of every manager: one live instance per class, found in the loaded scenes or made on
// first request, and kept across scene loads.
//
//   class SoundManager : public Singleton<SoundManager> { ... };
//   SoundManager::Instance().PlaySFX("click", 1);
//
// A manager made on request lives on a new root node named after its class ("SoundManager").
// A manager that a later scene brings along while one is alive is removed with its whole node,
// silently. A manager that overrides OnCreated calls Singleton<T>::OnCreated first.
template <class T>
class Singleton : public NodeBehaviour {
public:
    // Never absent: a missing manager is created.
    static T& Instance() {
        if (!instance) instance = SceneManager::FindFirstBehaviour<T>();
        if (!instance) {
            SceneNode* node = SceneNode::Create(std::string(TypeName<T>()));
            T* created = node->AddComponent<T>();
            // While a scene is being built the created hook waits; the manager is ours already.
            if (!instance) instance = created;
        }
        return *instance;
    }

protected:
    void OnCreated() override {
        if (instance && instance.get() != this) {
            Destroy(Node());
            return;
        }
        instance = static_cast<T*>(this);
        Node()->KeepAcrossSceneLoads();
    }

private:
    // Reads as absent once the manager's node is gone, so a fresh world starts without one.
    static inline Handle<T> instance;
};

}  // namespace quorin
