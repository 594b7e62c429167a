#pragma once

#include <cstdint>
#include <functional>

#include "platform/runtime/NodeBehaviour.h"

namespace quorin {

// The parts of the world that services above the runtime keep. A service attaches to its part
// once, when the program starts; World.cpp forgets the parts at their written places in the
// teardown, and the runtime never sees the services themselves.
enum class WorldPart {
    HttpRequests,   // transfers in flight are abandoned, so none answers into the next world
    AudioOutputs,   // outputs fall silent and hook themselves into the fresh frame loop again
    Assets,         // the assets scenes and sounds used
    AssetArchives,  // the archives those assets came from
    HostClasses,    // classes registered with the host bridge
    Preferences,    // preference values read from the player's folder
    Settings,       // the settings read from the data folder
    DataFolders,    // the folders everything above was read from
};

// The world: the loaded scenes, their behaviours and managers, the frame loop and the
// services. It is taken down in one order, written out in TearDown in World.cpp, when the
// program ends (Runtime::Shutdown) and when it starts afresh (Runtime::Reset):
//
//   1. application-quit hooks of every behaviour (at shutdown only)
//   2. every behaviour is disabled, managers last and newest first, while all managers live
//   3. the scene nodes go (current scene, then kept nodes, newest root first)
//   4. the managers go, newest first
//   5. HTTP requests are abandoned; the frame loop (tasks, start and frame lists, queued
//      destruction, posted calls, stage hooks, clock) and the scene sources are forgotten
//   6. audio outputs, assets, archives, host classes, preferences, settings, data folders
//   7. random numbers and number text return to their start values
//
// From step 2 on nothing is enabled again and no manager is made (Singleton::Instance
// answers with nothing); behaviours made meanwhile get their created and destroyed hooks.
class World {
public:
    static void Shutdown();
    static void Reset();

    // True from the first hook of a teardown until the world is fresh again.
    static bool TearingDown();
    // Counts finished teardowns: state kept outside the world (the manager registry) is
    // refilled when the count it was filled at has passed.
    static uint64_t Generation();

    // A manager announces itself when created; it is disabled and destroyed after every other
    // behaviour, newest manager first. A manager that is gone drops out by itself.
    static void AddManager(NodeBehaviour& manager);
    // The code that forgets one part of the world; one per part, attached at program start.
    static void Attach(WorldPart part, std::function<void()> forget);
};

}  // namespace quorin
