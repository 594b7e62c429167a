#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/EventHandler.h"
#include "core/Singleton.h"

namespace quorin {

// The game's named events: a sender names the event and passes its arguments, and every
// listener registered under that name is called with them, in registration order. Behaviours
// add their listeners when enabled and remove them when disabled and when destroyed.
//
// A trigger calls the list that was registered when it began: listeners added or removed
// meanwhile count from the next trigger on. A listener may trigger another event, which runs
// to its end first. A failing listener ends its trigger and its error reaches the sender.
class EventManager : public Singleton<EventManager> {
public:
    // Adds the listener at the end of the name's list. An empty listener adds nobody, but on a
    // new name it makes the entry, which then triggers silently.
    void AddListener(std::string_view eventName, const EventHandler& listener);
    // Removes the last registration of the listener; otherwise the list stays as it is. A
    // name whose list is empty afterwards is forgotten, even when nothing was removed (an
    // entry made by an empty listener goes at the first removal under its name).
    void RemoveListener(std::string_view eventName, const EventHandler& listener);
    // Calls the name's listeners with `args`; warns "Event '<name>' not found." when nothing
    // was ever registered under the name (or everything was removed again).
    void TriggerEvent(std::string_view eventName, const EventArgs& args);

    // The one shared empty argument list, for events that carry nothing.
    static const EventArgs& NoArgs();

    std::map<std::string, EventHandler, std::less<>> eventDictionary;
};

}  // namespace quorin
