/*
 * Maps each event name to one combined handler: registration and removal replace that value, and a
 * trigger looks it up by name and runs a copy.
 */
#include "core/EventManager.h"

#include "core/App.h"
#include "platform/runtime/BehaviourRegistry.h"
#include "platform/runtime/Log.h"

namespace quorin {

QUORIN_REGISTER_BEHAVIOUR(EventManager);
QUORIN_APP_FIELD(EventManager);

void EventManager::AddListener(std::string_view eventName, const EventHandler& listener) {
    // The map's std::less<> comparator lets find take the string_view directly; a std::string is
    // built only when a new name is inserted.
    if (auto entry = eventDictionary.find(eventName); entry != eventDictionary.end()) {
        entry->second = entry->second + listener;
    } else {
        eventDictionary.emplace(std::string(eventName), listener);
    }
}

void EventManager::RemoveListener(std::string_view eventName, const EventHandler& listener) {
    auto entry = eventDictionary.find(eventName);
    if (entry == eventDictionary.end()) return;
    entry->second = entry->second - listener;
    if (entry->second.IsEmpty()) eventDictionary.erase(entry);
}

void EventManager::TriggerEvent(std::string_view eventName, const EventArgs& args) {
    auto entry = eventDictionary.find(eventName);
    if (entry == eventDictionary.end()) {
        Log::Warning("Event '" + std::string(eventName) + "' not found.");
        return;
    }
    // A copy of the list value: registrations made while it runs do not reach this trigger.
    EventHandler listeners = entry->second;
    // A listener that removes itself may erase this very entry, so nothing after the copy reads
    // `entry`.
    listeners(args);
}

const EventArgs& EventManager::NoArgs() {
    static const EventArgs none;
    return none;
}

}  // namespace quorin
