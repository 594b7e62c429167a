#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/Singleton.h"
#include "panels/PanelBase.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/SceneNode.h"

namespace quorin {

// The one way panels come on screen and go (App::PanelMgr()). Every instance comes from the
// panel pool, out of the UI archive (ResPath::BundleURL). Two styles:
//
// Named panels (ShowDicPanel / HideDicPanel: loading, result, tutorial): one instance per
// name, kept in panelDictionary, shown by activating and hidden by deactivating it. It stays
// under the parent it was first cloned under; later parents are ignored.
//
// Placed panels (ShowPanel / HidePanel: the tip): moved under the caller's parent, reset and
// handed a parameter map on every show; taken off to the scene root and back to the pool on
// hide.
//
// A completion that arrives after the manager has gone does nothing.
class PanelManager : public Singleton<PanelManager> {
public:
    // Gets the panel that ShowPanel placed, or nothing.
    using PanelLoaded = std::function<void(SceneNode*)>;

    // What the latest ShowPanel completion received (absent at first).
    Handle<SceneNode> panel;
    // The parent of the latest ShowPanel call, read when the completion runs: when two shows
    // overlap, both panels go under the later call's parent.
    Handle<SceneNode> parent;
    // Panel name -> the instance ShowDicPanel made for it. Entries stay, also for destroyed
    // nodes (which read as absent).
    std::map<std::string, Handle<SceneNode>, std::less<>> panelDictionary;

    // Asks the pool for the panel; once it is there (at once when pooled, on a later frame when
    // loaded), and `parent` is present: active, a child of `parent` with its local values kept
    // as they are, then placed at (0, 0, 0), unrotated, at scale 1, and handed `parameters`
    // (an empty map when none are given) through its PanelBase, if it has one. A missing panel
    // or parent is warned about. onPanelLoaded (when given) gets the panel in both cases.
    void ShowPanel(std::string_view panelName, Handle<SceneNode> parentObject, PanelLoaded onPanelLoaded,
                   SharedPanelParameters parameters);
    // Activates the named panel, where it is. The first show of a name (or the first after its
    // node was destroyed) loads it as a child of objParent and activates it once it arrives.
    // A load that fails adds no entry for a new name and leaves an old entry holding nothing,
    // so the next show loads again.
    void ShowDicPanel(std::string_view panelName, Handle<SceneNode> objParent);
    // Deactivates the named panel where it is; silently nothing for a name never shown or a
    // destroyed node.
    void HideDicPanel(std::string_view panelName);
    // Moves the panel to its scene's root keeping its place on screen, still active, and has
    // the pool take it back 0.3 s of scaled time later. An absent panel is warned about.
    void HidePanel(Handle<SceneNode> shownPanel);
    // Hides every child of `holder`, as it had them when the call began, that the pool holds
    // and that is inactive. Nothing for an absent parent.
    void RecycleHiddenPanels(Handle<SceneNode> holder);
    // The pool's own trimming (PanelObjectPool::CheckAndCleanPool).
    void CheckAndCleanPool();
    // Destroys the pooled panels that are not shown (PanelObjectPool::CleanPoolAll).
    void DestroyAllPanels();
};

}  // namespace quorin
