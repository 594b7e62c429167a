#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/Log.h"
#include "platform/runtime/NodeBehaviour.h"
#include "platform/runtime/Scene.h"
#include "platform/runtime/SceneNode.h"
#include "platform/runtime/TypeName.h"
#include "platform/runtime/World.h"

namespace quorin {

// Base of every manager: one live instance per class, found in the loaded scenes or made on
// first request, and kept across scene loads.
//
//   class SoundManager : public Singleton<SoundManager> { ... };
//   SoundManager::Instance()->PlaySFX("click", 1);
//
// A manager made on request lives on a new root node named after its class ("SoundManager").
// A manager that a later scene brings along while one is alive is removed with its whole node,
// silently. A manager that overrides OnCreated calls Singleton<T>::OnCreated first.
//
// While the world is taken down, Instance gives the manager only while it still lives and
// never makes one: a manager asked for after it went (or first asked for then) reads as
// absent, and the first such request of a teardown is logged with the class's name.
template <class T>
class Singleton : public NodeBehaviour {
public:
    static Handle<T> Instance() {
        if (!instance) instance = SceneManager::FindFirstBehaviour<T>();
        if (instance) return instance;
        if (World::TearingDown()) {
            if (refusedInTeardown != World::Generation()) {
                refusedInTeardown = World::Generation();
                Log::Warning(std::string(TypeName<T>()) + " was asked for while the world is taken down: none is made");
            }
            return {};
        }
        SceneNode* node = SceneNode::Create(std::string(TypeName<T>()));
        T* created = node->AddComponent<T>();
        // While a scene is being built the created hook waits; the manager is ours already.
        if (!instance) instance = created;
        return instance;
    }

protected:
    void OnCreated() override {
        if (instance && instance.get() != this) {
            Destroy(Node());
            return;
        }
        instance = static_cast<T*>(this);
        Node()->KeepAcrossSceneLoads();
        World::AddManager(*this);
    }

private:
    // Reads as absent once the manager's node is gone, so a fresh world starts without one.
    static inline Handle<T> instance;
    // The teardown whose refusal was logged already.
    static inline uint64_t refusedInTeardown = UINT64_MAX;
};

}  // namespace quorin
