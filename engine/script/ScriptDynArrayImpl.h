// A script dynamic array: the collected object a variable of kind 7 refers to. It holds count elements of
// one element type in storage for capacity elements from the default heap, and is traced by the collector
// when its elements hold references. Found unreachable, it clears itself (destroying the elements) before
// the collector deletes it.
//
// Capacity grows from 0 to 1, doubles while it is at most 128 and then grows by 128 at a time. Negative
// counts and indexes are refused (nothing changes).
//
// Main thread only.
#pragma once

#include "engine/script/GarbageCollector.h"
#include "engine/script/ScriptImage.h"

#include <cstdint>

namespace qel {

class RCObject;

class ScriptDynArrayImpl : public GCObject {
public:
    // An empty array of the element type, registered with the collector.
    explicit ScriptDynArrayImpl(const ScriptTypeRef& elementType);
    // A new array holding copies of the source's elements.
    static ScriptDynArrayImpl* CreateCopy(const ScriptDynArrayImpl& source);
    ~ScriptDynArrayImpl() override;

    void Trace() override;
    void OnUnreachable() override { Clear(); }
    const char* GetName() const override { return "ScriptDynArrayImpl"; }

    // The capacity that follows capacity when the array grows.
    static int32_t GrowCapacity(int32_t capacity);

    int32_t Size() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    const ScriptTypeRef& ElementType() const { return m_elementType; }
    uint32_t ElementSize() const { return m_elementSize; }
    uint8_t* Data() const { return m_storage; }
    // The address of element i, null when i is not below the count.
    void* ElementAt(int32_t i) const;

    // Destroys every element and frees the storage.
    void Clear();
    // Raises the capacity to c (nothing when c is not above it), moving the elements to new storage.
    void Reserve(int32_t c);
    // Grows with default elements or shrinks, destroying the removed ones.
    void Resize(int32_t n);
    // Removes element i when 0 <= i < count, moving the later ones down.
    void Remove(int32_t i);
    // Appends a copy of the value at the address (growing when full).
    void Push(const void* value);
    // Destroys the last element when there is one.
    void Pop();
    // Initialises element i from a compiled default field (default records list indexes in ascending
    // order; elements between the count and i get their default).
    void SetElement(int32_t i, uint64_t defaultField);
    // Assigns the value to element i, resizing to i + 1 first when i is not below the count.
    void SetAt(int32_t i, const void* value);
    // Copies the source's elements into this array (see the .cpp for incompatible element types).
    void Assign(const ScriptDynArrayImpl& source);

    // An optional counted reference released with the array (null for arrays made by scripts).
    void SetAttachment(RCObject* attachment);
    RCObject* GetAttachment() const { return m_attachment; }

private:
    // Makes room for one more element; answers the (possibly moved) address of a value that lay inside
    // the storage.
    const void* GrowForOne(const void* value);

    ScriptTypeRef m_elementType;
    uint32_t m_elementSize;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    uint8_t* m_storage = nullptr;
    RCObject* m_attachment = nullptr;
};

} // namespace qel
