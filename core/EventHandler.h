#pragma once

#include <any>
#include <concepts>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/runtime/Object.h"

namespace quorin {

// The arguments of an event: boxed values of any type (int, float, text, object handles).
using EventArgs = std::vector<std::any>;

// A listener: one method of one object, or a list of such listeners called in order. Two
// listeners are equal when they name the same object and the same method, so a listener made
// afresh to unregister equals the one made to register. A value, like a number: combining or
// removing makes a new list and never changes one that somebody holds.
class EventHandler {
public:
    EventHandler() = default;

    template <class T>
    requires std::derived_from<T, Object> EventHandler(T* target, void (T::*method)(const EventArgs&)) {
        Listener listener;
        listener.target = Handle<Object>(static_cast<Object*>(target));
        static_assert(sizeof(method) <= sizeof(listener.method));
        std::memcpy(listener.method, &method, sizeof(method));
        listener.call = [](Object& object, const unsigned char* bytes, const EventArgs& args) {
            void (T::*member)(const EventArgs&);
            std::memcpy(&member, bytes, sizeof(member));
            (static_cast<T&>(object).*member)(args);
        };
        listeners_ = std::make_shared<const std::vector<Listener>>(1, listener);
    }

    // This list followed by `other`'s.
    EventHandler operator+(const EventHandler& other) const;
    // This list without the last occurrence of `other`'s list (unchanged when it does not occur).
    EventHandler operator-(const EventHandler& other) const;
    // Calls every listener in order. A listener whose object has been destroyed is skipped
    // with a warning. Exceptions from listeners pass through and end the call.
    void operator()(const EventArgs& args) const;

    size_t Count() const { return listeners_ ? listeners_->size() : 0; }
    bool IsEmpty() const { return Count() == 0; }
    bool operator==(const EventHandler& other) const;

private:
    struct Listener {
        Handle<Object> target;
        // The member pointer's bytes; equal methods have equal bytes.
        alignas(void*) unsigned char method[2 * sizeof(void*)] = {};
        void (*call)(Object&, const unsigned char*, const EventArgs&) = nullptr;
        bool operator==(const Listener& other) const {
            return target == other.target && call == other.call &&
                   std::memcmp(method, other.method, sizeof(method)) == 0;
        }
    };
    explicit EventHandler(std::vector<Listener> listeners);
    std::shared_ptr<const std::vector<Listener>> listeners_;
};

}  // namespace quorin
