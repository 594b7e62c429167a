/*
 * Puts panels on screen and takes them off, leaving loading, cloning and reuse to the panel pool.
 * Each request hands the pool a callback that finishes the show, at once for a pooled panel and on
 * a later frame for a load, so the callbacks hold handles and test them before use. Placed panels
 * return to the pool through a delayed recycle; named ones are only switched on and off, and are
 * found again through panelDictionary.
 */
#include "panels/PanelManager.h"

#include <utility>
#include <vector>

#include "core/App.h"
#include "core/ResPath.h"
#include "panels/PanelObjectPool.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(PanelManager);
QUORIN_APP_FIELD(PanelManager);

namespace {

// The delay between a panel leaving its parent and the pool taking it back.
constexpr float kRecycleDelay = 0.3f;

}  // namespace

void PanelManager::ShowPanel(std::string_view panelName, Handle<SceneNode> parentObject, PanelLoaded onPanelLoaded,
                             SharedPanelParameters parameters) {
    // Set before the request: a pooled panel runs the callback inside InstantiatePanel, which
    // would otherwise read the parent of the previous show.
    parent = parentObject;
    App::panelPool()->InstantiatePanel(
        ResPath::BundleURL, panelName, parentObject,
        [self = Handle<PanelManager>(this), onPanelLoaded = std::move(onPanelLoaded),
         parameters = std::move(parameters)](SceneNode* received) {
            if (!self) return;
            self->panel = received;
            // Local handles, because the hooks run by SetActive may start another show and
            // overwrite both members.
            Handle<SceneNode> shown = self->panel;
            Handle<SceneNode> under = self->parent;
            if (shown && under) {
                shown->SetActive(true);
                // Its enabled hooks may have ended it, or the parent.
                if (shown && under) {
                    shown->SetParent(under.get(), false);
                    // Needed on every show, since HidePanel keeps the place on screen when it
                    // moves a panel to the root and so changes its local values.
                    shown->SetLocalPosition({0, 0, 0});
                    shown->SetLocalRotation(0);
                    shown->SetLocalScale({1, 1, 1});
                    if (auto* panelBase = shown->GetComponent<PanelBase>()) {
                        // Static, so a reference the panel keeps to the empty map stays valid
                        // after this callback returns.
                        static const PanelParameters kNone;
                        panelBase->InitializePanel(parameters ? *parameters : kNone);
                    }
                }
            } else {
                Log::Warning("Failed to show panel at path");
            }
            if (onPanelLoaded) onPanelLoaded(self ? self->panel.get() : shown.get());
        });
}

void PanelManager::ShowDicPanel(std::string_view panelName, Handle<SceneNode> objParent) {
    auto known = panelDictionary.find(panelName);
    if (known != panelDictionary.end() && known->second) {
        known->second->SetActive(true);
        return;
    }
    // The callback owns a copy of the name, as the view may point to text that is gone when a load
    // completes.
    App::panelPool()->InstantiatePanel(
        ResPath::BundleURL, panelName, objParent,
        [self = Handle<PanelManager>(this), name = std::string(panelName)](SceneNode* received) {
            if (!self) return;
            // A failed load leaves a new name out of the map, and an old entry holding nothing.
            auto entry = self->panelDictionary.find(name);
            if (entry != self->panelDictionary.end()) {
                entry->second = received;
            } else if (received) {
                self->panelDictionary.emplace(name, received);
            }
            // The pool queues a new clone inactive, so the first show has to switch it on.
            if (received) received->SetActive(true);
        });
}

void PanelManager::HideDicPanel(std::string_view panelName) {
    auto known = panelDictionary.find(panelName);
    if (known != panelDictionary.end() && known->second) known->second->SetActive(false);
}

void PanelManager::HidePanel(Handle<SceneNode> shownPanel) {
    if (!shownPanel) {
        Log::Warning("Failed to hide panel: panel is null");
        return;
    }
    shownPanel->SetParent(nullptr, true);
    App::panelPool()->RecyclePanel(shownPanel, kRecycleDelay);
}

void PanelManager::RecycleHiddenPanels(Handle<SceneNode> holder) {
    if (!holder) return;
    // Copied first because HidePanel takes children off the holder. Looping over A, B, C directly,
    // hiding A at index 0 would move B there, and index 1 would then be C, skipping B.
    std::vector<Handle<SceneNode>> children;
    children.reserve(holder->ChildCount());
    for (size_t i = 0; i < holder->ChildCount(); ++i) children.emplace_back(holder->Child(i));
    for (const Handle<SceneNode>& child : children) {
        // Earlier hides may have taken later children away.
        if (!child) continue;
        if (App::panelPool()->IsInPanelPool(child.get()) && !child->ActiveSelf()) HidePanel(child);
    }
}

void PanelManager::CheckAndCleanPool() { App::panelPool()->CheckAndCleanPool(); }

void PanelManager::DestroyAllPanels() { App::panelPool()->CleanPoolAll(); }

}  // namespace quorin
