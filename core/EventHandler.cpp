/*
 * Implements listener lists as immutable values. Adding and removing build a new vector and pass
 * it to the private constructor, which freezes it behind a shared pointer, so copies share storage
 * and a running call is unaffected by later changes. An empty list is stored as a null pointer,
 * which is why emptiness is tested before listeners_ is dereferenced.
 */
#include "core/EventHandler.h"

#include <algorithm>
#include <string>

#include "platform/runtime/Log.h"

namespace quorin {

EventHandler::EventHandler(std::vector<Listener> listeners) {
    if (!listeners.empty()) listeners_ = std::make_shared<const std::vector<Listener>>(std::move(listeners));
}

EventHandler EventHandler::operator+(const EventHandler& other) const {
    if (other.IsEmpty()) return *this;
    if (IsEmpty()) return other;
    std::vector<Listener> combined(*listeners_);
    combined.insert(combined.end(), other.listeners_->begin(), other.listeners_->end());
    return EventHandler(std::move(combined));
}

EventHandler EventHandler::operator-(const EventHandler& other) const {
    if (IsEmpty() || other.IsEmpty() || other.Count() > Count()) return *this;
    const std::vector<Listener>& mine = *listeners_;
    const std::vector<Listener>& theirs = *other.listeners_;
    // Tries start positions from the last possible one down to 0, so the latest match goes: [A, B,
    // C, A, B] minus [A, B] tests 3 first and leaves [A, B, C]. The match must be contiguous. The
    // size check above keeps the unsigned subtraction from wrapping.
    for (size_t start = mine.size() - theirs.size() + 1; start-- > 0;) {
        if (std::equal(theirs.begin(), theirs.end(), mine.begin() + static_cast<std::ptrdiff_t>(start))) {
            std::vector<Listener> rest(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(start));
            rest.insert(rest.end(), mine.begin() + static_cast<std::ptrdiff_t>(start + theirs.size()), mine.end());
            return EventHandler(std::move(rest));
        }
    }
    return *this;
}

void EventHandler::operator()(const EventArgs& args) const {
    if (IsEmpty()) return;
    // Hold the list: a listener may drop the last other reference to it while we walk it.
    std::shared_ptr<const std::vector<Listener>> listeners = listeners_;
    for (const Listener& listener : *listeners) {
        Object* target = listener.target.get();
        if (!target) {
            Log::Warning("An event listener on a destroyed object was skipped");
            continue;
        }
        listener.call(*target, listener.method, args);
    }
}

bool EventHandler::operator==(const EventHandler& other) const {
    if (IsEmpty() || other.IsEmpty()) return IsEmpty() == other.IsEmpty();
    return *listeners_ == *other.listeners_;
}

}  // namespace quorin
