// WeakRef (also known as WeakHandlePtr): observes an RCObject without keeping it alive.
//
// A weak reference points at the object's entry in the weak-handle table (see WeakHandleTable.h) and
// holds one count on it. Get (or Lock) answers the object while it lives; once the object is destroyed
// the next Get, reassignment or comparison drops the entry and the reference becomes null, and the last
// reference to notice returns the entry to the free list. The object gets its handle the first time a
// weak reference is made to it and keeps it for its whole life.
//
// Not synchronised: the weak references to one object are used from one thread at a time (or under
// their owner's lock); only the table's free list has a lock.
#pragma once

#include "engine/core/container/WeakHandleTable.h"

namespace qel {

class WeakRef {
public:
    // A null reference; creates the table (8192 entries) if needed.
    WeakRef();
    explicit WeakRef(RCObject* object);
    WeakRef(const WeakRef& other);
    WeakRef& operator=(const WeakRef& other);
    ~WeakRef();

    // Drops the old entry; then points at the object's entry (giving the object a handle first if it has
    // none, which counts 1 for the object) and adds 1 for this reference. Null makes the reference null.
    void AssignObject(RCObject* object);
    // Drops the old entry and shares the other's, adding 1 when it is not null.
    void Assign(const WeakRef& other);

    // The object, or null when the reference is null or the object is gone (then the entry is dropped
    // and the reference becomes null).
    RCObject* Get();
    RCObject* Lock() { return Get(); }

    // True when the two references denote different objects; references to gone objects are dropped
    // and become null first. Two null references, or two to the same object, are equal.
    static bool NotEqual(WeakRef& a, WeakRef& b);

    bool IsNull() const { return m_entry == nullptr; }
    const WeakHandleEntry* GetEntry() const { return m_entry; }

private:
    void Drop();

    WeakHandleEntry* m_entry = nullptr;
};

using WeakHandlePtr = WeakRef;

} // namespace qel
