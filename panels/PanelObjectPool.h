#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/Singleton.h"
#include "platform/runtime/FrameTask.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/SceneNode.h"
#include "pools/NodeQueue.h"

namespace quorin {

// The instances of the UI panels (App::panelPool()). A panel is loaded from its archive and
// cloned the first time its name is asked for; every later request for that name gets the
// same instance again, the front of the name's queue, which requests look at and never take
// out. PanelManager is the one client.
//
// Two kinds of key share panelPools:
//   - a panel name ("PanelTips"): every clone the pool makes is queued here;
//   - the node name of a recycled panel ("PanelTips(Clone)"): RecyclePanel queues it there,
//     again at every recycle, so one node can stand in two queues and several times in one.
// Nothing looks up the second kind by panel name; only the trimming calls walk them.
//
// Loads are asynchronous: the callback of a first request comes on a later frame. Two
// requests for a name made before the first load completes each load and clone; both clones
// are queued under the name (the first to complete is the front) and each callback gets its
// own. A failed load adds nothing, so the next request tries again.
//
// A load that completes after the pool has gone is dropped: nothing is cloned and its
// callback is not called. A clone is made under the parent given with the request; when that
// parent has gone by the time the template arrives, the clone becomes a root of the current
// scene. Pending recycles are tasks of the pool's own node, which survives scene loads.
class PanelObjectPool : public Singleton<PanelObjectPool> {
public:
    // Gets the panel instance, or nothing when it could not be made; called on the frame
    // thread, at once for a pooled panel, on a later frame for a load.
    using PanelCallback = std::function<void(SceneNode*)>;

    // Key -> its panels, oldest first.
    std::map<std::string, NodeQueue, std::less<>> panelPools;

    // Bounds every recycle queue, and the sum of all entries that makes CheckAndCleanPool trim.
    int MaxPoolSize() const { return maxPoolSize; }

    // Hands the instance for panelName to the callback: the front of its queue when that node
    // still lives (as it is, not moved; a warning first when its own active flag is set), otherwise a fresh
    // load and clone under `parent`. An empty name is warned about and gets no callback. A
    // destroyed front drops the whole queue of the name before loading again.
    void InstantiatePanel(std::string_view bundlePath, std::string_view panelName, Handle<SceneNode> parent,
                          PanelCallback onPanelInstantiated);
    // The loading branch of InstantiatePanel: a failure is logged once more here, with the
    // panel's name, before the callback gets nothing.
    void LoadPanelAssetBundle(std::string_view bundlePath, std::string_view panelName, Handle<SceneNode> parent,
                              PanelCallback onPanelInstantiated);
    // Loads the archive (App::ABMgr(), at once when cached) and then, on a later frame, the
    // node template named panelName out of it; clones it under `parent` keeping the
    // template's local placement, queues the clone (inactive) under panelName and hands it
    // to the callback. Each failure is logged and gives the callback nothing; so does a clone
    // that its own hooks ended as it was made.
    void LoadPanelFromAssetBundle(std::string_view bundlePath, std::string_view panelName, Handle<SceneNode> parent,
                                  PanelCallback callback);
    // Queues the instance, made inactive, under panelName (the key is made when missing).
    void AddPanelToPool(std::string_view panelName, Handle<SceneNode> panelInstance);

    // Takes the panel back `delay` seconds of scaled time from now (at least one frame): it is
    // made inactive, moved to its scene's root keeping its place on screen, and queued under
    // its node name. A queue that already holds maxPoolSize entries first loses its oldest,
    // which is destroyed at the end of the frame, unless that entry is this very panel: a
    // panel recycled over and over (the tip panel) fills its queue with itself, and it is not
    // destroyed for being its own oldest entry. An absent panel is warned about.
    void RecyclePanel(Handle<SceneNode> panel, float delay);

    // True when any queue holds this very node (by identity, not by name).
    bool IsInPanelPool(const SceneNode* panel) const;

    // Trims with CleanPool(objectsToRemove) once the queues hold maxPoolSize entries in all,
    // every entry counted, repeats included.
    void CheckAndCleanPool();
    // Takes up to countToRemove entries off the front of each queue (the count is per queue)
    // and destroys their nodes at the end of the frame, active ones too. Nothing for a count of
    // 0 or less. Keys stay, their queues possibly empty.
    void CleanPool(int countToRemove);
    // Per queue: takes off and destroys (at the end of the frame) the front while it is
    // inactive or already destroyed; the first active front ends that queue's walk, whatever
    // lies behind it. Keys stay.
    void CleanPoolAll();

private:
    FrameTask ExecutePut(Handle<SceneNode> panel, float delay);

    int maxPoolSize = 100;
    int objectsToRemove = 10;
};

}  // namespace quorin
