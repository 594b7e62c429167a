/*
 * Runs a button's click: Invoke calls RunBinding for the bindings from data, which looks up the
 * method by name and its target by path, and then calls the listeners added in code. Callees may
 * change or destroy the event while it runs. So removal only marks a listener while `invoking_` is
 * above zero, the sweep waits for the outermost Invoke to end, and the owner's id tells when the
 * button is gone and the click must stop.
 */
#include "platform/ui/ClickEvent.h"

#include <algorithm>
#include <string>

#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SceneNode.h"
#include "platform/ui/UIEventSystem.h"

namespace quorin {
namespace {

// Walks a binding's path from the button's node; nullptr when a step is missing.
SceneNode* ResolvePath(SceneNode& from, std::string_view path) {
    SceneNode* node = &from;
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
        size_t slash = path.find('/');
        std::string_view rootName = path.substr(0, slash);
        // For "/Canvas/Game" the root name is "Canvas" and "Game" is left for the loop; "/Canvas"
        // leaves nothing, so the root itself is the result.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        node = UIEventSystem::FindByPath(rootName);
        if (!node) return nullptr;
    }
    while (node && !path.empty()) {
        size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (step.empty() || step == ".") continue;
        // Going up from a root gives nullptr, which ends the loop and fails the whole path.
        node = step == ".." ? node->Parent() : node->Find(step);
    }
    return node;
}

}  // namespace

int ClickEvent::Add(ObjectId guard, Callback callback) {
    // Ids start at 1, so 0 is free to match no listener.
    listeners_.push_back(std::make_unique<Listener>(Listener{++nextId_, guard, std::move(callback)}));
    return nextId_;
}

void ClickEvent::RemoveListener(int id) {
    for (auto& listener : listeners_) {
        if (listener->id == id && !listener->removed) {
            listener->removed = true;
            hasRemoved_ = true;
        }
    }
    // Erasing during a click would shift the indices Invoke is walking and could free the callback
    // that is running.
    if (invoking_ == 0 && hasRemoved_) {
        std::erase_if(listeners_, [](const auto& listener) { return listener->removed; });
        hasRemoved_ = false;
    }
}

void ClickEvent::RemoveAllListeners() {
    for (auto& listener : listeners_) listener->removed = true;
    hasRemoved_ = !listeners_.empty();
    // No listener has id 0, so this call only does the sweep, or leaves it to Invoke during a
    // click.
    RemoveListener(0);
}

size_t ClickEvent::ListenerCount() const {
    return static_cast<size_t>(
        std::count_if(listeners_.begin(), listeners_.end(), [](const auto& listener) { return !listener->removed; }));
}

void ClickEvent::RunBinding(SceneNode& button, const MethodBinding& binding) const {
    const BehaviourRegistry::TypeEntry* type = BehaviourRegistry::Find(binding.behaviourType);
    const BehaviourRegistry::Method* method = nullptr;
    if (type) {
        if (auto found = type->methods.find(binding.method); found != type->methods.end()) method = &found->second;
    }
    if (!method) {
        Log::Warning("Button " + button.Name() + ": no method " + binding.method + " on behaviours of type " +
                     binding.behaviourType);
        return;
    }
    SceneNode* node = ResolvePath(button, binding.nodePath);
    NodeBehaviour* target = nullptr;
    // The first matching behaviour in component order is the target. `type` cannot be null here,
    // since a method was found through it.
    for (size_t i = 0; node && !target && i < node->ComponentCount(); ++i) {
        auto* behaviour = dynamic_cast<NodeBehaviour*>(node->ComponentAt(i));
        if (behaviour && type->isInstance(*behaviour)) target = behaviour;
    }
    if (!target) {
        Log::Warning("Button " + button.Name() + ": no " + binding.behaviourType + " on node \"" + binding.nodePath +
                     "\"");
        return;
    }
    // Bindings made in code are not checked as data is: a call that does not fit is refused here.
    if (!method->Fits(binding.arguments)) {
        Log::Warning("Button " + button.Name() + ": the arguments do not fit " + binding.behaviourType + "." +
                     binding.method);
        return;
    }
    method->call(*target, binding.arguments);
}

void ClickEvent::Invoke(SceneNode& button, ObjectId owner) {
    // A callee may destroy the button, and this event with it: check before every step.
    auto alive = [owner] { return ObjectTable::Resolve(owner) != nullptr; };
    ++invoking_;
    // Indices, not iterators: a callee may add bindings or listeners to this very button.
    for (size_t i = 0; i < bindings.size() && alive(); ++i) {
        try {
            RunBinding(button, bindings[i]);
        } catch (...) {
            std::string what = CaughtErrorText();
            if (alive()) Log::Error("Button " + button.Name() + " failed in " + bindings[i].method + ": " + what);
        }
    }
    size_t count = listeners_.size();  // listeners added now wait for the next click
    for (size_t i = 0; i < count && alive(); ++i) {
        Listener& listener = *listeners_[i];
        // A listener removed earlier in this same click is still in the list but no longer runs.
        if (listener.removed) continue;
        if (listener.guard.generation != 0 && !ObjectTable::Resolve(listener.guard)) continue;
        try {
            listener.callback();
        } catch (...) {
            std::string what = CaughtErrorText();
            if (alive()) Log::Error("Button " + button.Name() + " failed in a click listener: " + what);
        }
    }
    // Once the owner is gone this event's members are gone too, so the count is left alone.
    if (!alive()) return;
    --invoking_;
    // A callee that clicks the same button again raises the count to 2; the inner Invoke brings it
    // back to 1 and leaves the sweep to the outer one.
    if (invoking_ == 0 && hasRemoved_) RemoveListener(0);
}

}  // namespace quorin
