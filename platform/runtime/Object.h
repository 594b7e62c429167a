#pragma once

#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "platform/runtime/TypeName.h"

namespace quorin {

// Identity of a live object: a slot in the object table and the generation it had when the
// object took it. A destroyed object's slot moves to the next generation, so every old id
// reads as absent from then on, even after the slot is reused.
struct ObjectId {
    uint32_t slot = 0;
    uint32_t generation = 0;  // 0 never names an object
    bool operator==(const ObjectId&) const = default;
};

class Object;

// The table of live objects. Frame thread only.
class ObjectTable {
public:
    static ObjectId Register(Object* object);
    static void Unregister(ObjectId id);
    static Object* Resolve(ObjectId id) {
        if (id.slot >= size_) return nullptr;
        const Entry& entry = entries_[id.slot];
        return entry.generation == id.generation ? entry.object : nullptr;
    }
    static uint32_t LiveCount();

    struct Entry {
        Object* object = nullptr;
        uint32_t generation = 1;
    };

private:
    // The table's storage as it is now, moved on whenever it grows, so that resolving a handle,
    // which every step of the game does, is two loads and a compare.
    static inline Entry* entries_ = nullptr;
    static inline uint32_t size_ = 0;
};

// Base of everything a handle can point at: nodes, components and assets. An object can be
// destroyed while handles to it remain; they read as absent from that moment. A copy gets an
// identity of its own.
class Object {
public:
    Object() : id_(ObjectTable::Register(this)) {}
    Object(const Object&) : id_(ObjectTable::Register(this)) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { ObjectTable::Unregister(id_); }

    ObjectId Id() const { return id_; }
    // True once Destroy has queued this object for the end of the frame; it still works until then.
    bool IsDestroyQueued() const { return destroyQueued_; }

protected:
    // Takes the object out of the game for good. Nodes and components detach and free
    // themselves; other objects (assets) only stop being reachable through handles.
    virtual void DestroyNow();
    // Makes every handle read as absent without freeing anything.
    void Invalidate();

private:
    friend void Destroy(Object* object);
    friend void DestroyImmediate(Object* object);

    ObjectId id_;
    bool destroyQueued_ = false;
};

// Destroys the object at the end of the current frame. Does nothing for an absent object or
// one already queued.
void Destroy(Object* object);
// Destroys the object at once; handles to it read as absent on return. Does nothing for an
// absent object.
void DestroyImmediate(Object* object);

// Thrown when game code reaches through a handle (-> or *) whose object is absent. The frame
// loop's guards log it like any other failure of game code and go on with the frame.
class AbsentObjectError : public std::logic_error {
public:
    AbsentObjectError(std::string_view className, bool wasEverSet);
};

// Out of line, so that the handle's check stays small where it is inlined.
[[noreturn]] void ThrowAbsentObject(std::string_view className, bool wasEverSet);

// A reference that never dangles: reads as absent (false, get() == nullptr) once the object is
// destroyed, so "absent or destroyed" is one test.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) : id_(object ? object->Id() : ObjectId{}) {}
    Handle(T& object) : id_(object.Id()) {}
    template <class U>
    requires std::derived_from<U, T> &&(!std::same_as<U, T>)Handle(const Handle<U>& other) : id_(other.Id()) {}

    T* get() const { return static_cast<T*>(ObjectTable::Resolve(id_)); }
    // Throws AbsentObjectError when the object is absent; the check costs one branch.
    T* operator->() const {
        T* object = get();
        if (!object) [[unlikely]]
            ThrowAbsentObject(TypeName<T>(), id_.generation != 0);
        return object;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }

    ObjectId Id() const { return id_; }
    // Same object (or both never set); a destroyed object's handles still equal each other.
    bool operator==(const Handle& other) const { return id_ == other.id_; }
    void Reset() { id_ = {}; }

private:
    ObjectId id_;
};

}  // namespace quorin
