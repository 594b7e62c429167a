#include "platform/runtime/Object.h"

#include <string>
#include <vector>

#include "platform/runtime/Runtime.h"

namespace quorin {
namespace {

struct TableState {
    std::vector<uint32_t> freeSlots;
    uint32_t live = 0;
};

// Immortal on purpose: nodes kept in static scenes may be freed after other statics are gone.
TableState& State() {
    static auto* state = new TableState;
    return *state;
}

}  // namespace

// The entries live in one vector that only grows; slot 0 is never handed out so that a
// zeroed id can never resolve.
static std::vector<ObjectTable::Entry>& EntryVector() {
    static auto* entries = new std::vector<ObjectTable::Entry>(1);
    return *entries;
}

uint32_t ObjectTable::LiveCount() { return State().live; }

ObjectId ObjectTable::Register(Object* object) {
    auto& entries = EntryVector();
    TableState& state = State();
    uint32_t slot;
    if (!state.freeSlots.empty()) {
        slot = state.freeSlots.back();
        state.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(entries.size());
        entries.emplace_back();
        entries_ = entries.data();
        size_ = static_cast<uint32_t>(entries.size());
    }
    entries[slot].object = object;
    ++state.live;
    return {slot, entries[slot].generation};
}

void ObjectTable::Unregister(ObjectId id) {
    auto& entries = EntryVector();
    if (id.slot == 0 || id.slot >= entries.size() || entries[id.slot].generation != id.generation) return;
    Entry& entry = entries[id.slot];
    entry.object = nullptr;
    // Generation 0 is reserved for "never set"; skip it when the counter wraps.
    if (++entry.generation == 0) entry.generation = 1;
    State().freeSlots.push_back(id.slot);
    --State().live;
}

AbsentObjectError::AbsentObjectError(std::string_view className, bool wasEverSet)
    : std::logic_error(std::string(className) + (wasEverSet ? " used through a handle after it was destroyed"
                                                            : " used through a handle that was never set")) {}

void ThrowAbsentObject(std::string_view className, bool wasEverSet) { throw AbsentObjectError(className, wasEverSet); }

void Object::DestroyNow() { Invalidate(); }

void Object::Invalidate() {
    ObjectTable::Unregister(id_);
    id_ = {};
}

void Destroy(Object* object) {
    if (!object || object->destroyQueued_) return;
    object->destroyQueued_ = true;
    Runtime::QueueDestroy(object->Id());
}

void DestroyImmediate(Object* object) {
    if (!object) return;
    object->DestroyNow();
}

}  // namespace quorin
