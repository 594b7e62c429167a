#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/runtime/MethodBinding.h"
#include "platform/runtime/Object.h"

namespace quorin {

class SceneNode;

// What a button does when clicked: the bindings from data first, in order, then the
// listeners added in code, in the order they were added. A listener added or removed while
// the click runs counts from the next click. Calling into game code allocates nothing, so a
// press in steady play costs no heap traffic.
class ClickEvent {
public:
    using Callback = std::function<void()>;

    ClickEvent() = default;
    // A copy (a cloned button) keeps the bindings from data but not the listeners: those
    // were added by code for the original, and the clone's own behaviours add their own.
    ClickEvent(const ClickEvent& other) : bindings(other.bindings) {}
    ClickEvent& operator=(const ClickEvent& other) {
        bindings = other.bindings;
        return *this;
    }

    std::vector<MethodBinding> bindings;

    // Returns an id for RemoveListener.
    int AddListener(Callback callback) { return Add(ObjectId{}, std::move(callback)); }
    // A listener on a behaviour (or other object): skipped once the object is destroyed.
    template <class T>
    int AddListener(T* target, void (T::*method)()) {
        Handle<T> handle(target);
        return Add(target->Id(), [handle, method] {
            if (T* alive = handle.get()) (alive->*method)();
        });
    }
    void RemoveListener(int id);
    void RemoveAllListeners();
    size_t ListenerCount() const;

    // Runs the bindings (resolved from the button's node) and then the listeners. `owner` is
    // the component holding this event; once a callee destroys it, the click stops. A binding
    // whose node or behaviour is missing, or a callee that throws, is logged and the rest run.
    void Invoke(SceneNode& button, ObjectId owner);

private:
    struct Listener {
        int id;
        ObjectId guard;  // a zero id guards nothing
        Callback callback;
        bool removed = false;
    };
    int Add(ObjectId guard, Callback callback);
    void RunBinding(SceneNode& button, const MethodBinding& binding) const;

    // Each listener in its own block: a listener that adds listeners grows the list while its
    // own callback runs, and that callback must not move.
    std::vector<std::unique_ptr<Listener>> listeners_;
    int nextId_ = 0;
    int invoking_ = 0;
    bool hasRemoved_ = false;
};

}  // namespace quorin
