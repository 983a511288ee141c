// A script map: the collected object a variable of kind 8 refers to. Entries {key, value} are kept sorted
// by strcmp of their keys; each key is a heap copy and each value a block of the value type's size from the
// default heap. Lookups bisect; positional access (At) walks a cursor forward from the last position asked
// for, so stepping through every position costs one step each. Traced by the collector when the values
// hold references; found unreachable, the map clears itself before it is deleted.
//
// A null key is looked up, inserted and erased as the empty text.
//
// Main thread only.
#pragma once

#include "engine/script/GarbageCollector.h"
#include "engine/script/ScriptImage.h"

#include <cstdint>

namespace qel {

class ScriptMapImpl : public GCObject {
public:
    struct Entry {
        char* key;
        uint8_t* value;
    };

    // An empty map of the value type, registered with the collector.
    explicit ScriptMapImpl(const ScriptTypeRef& valueType);
    // A new map holding copies of the source's entries.
    static ScriptMapImpl* CreateCopy(const ScriptMapImpl& source);
    ~ScriptMapImpl() override;

    void Trace() override;
    void OnUnreachable() override { Clear(); }
    const char* GetName() const override { return "ScriptMapImpl"; }

    uint32_t Size() const { return m_count; }
    const ScriptTypeRef& ValueType() const { return m_valueType; }
    uint32_t ValueSize() const { return m_valueSize; }

    // The key's value, or null when absent.
    void* Find(const char* key) const;
    // The key's value; an absent key is inserted with a default value and the cursor goes back to the
    // first entry.
    void* FindOrInsert(const char* key);
    // The n-th value in key order, or null when n is out of range.
    void* At(int32_t n);
    // The n-th key and value in key order, or null when n is out of range; the cursor does not move.
    const char* KeyAt(int32_t n) const;
    void* ValueAt(int32_t n) const;
    uint32_t GetCursorIndex() const { return m_cursorIndex; }
    // Destroys every value and frees every key.
    void Clear();
    // Removes the key's entry when present (the cursor goes back to the first entry).
    void Erase(const char* key);
    // Copies the source's entries into this map (see the .cpp for incompatible value types).
    void Assign(const ScriptMapImpl& source);
    // Sets the key's value from a compiled default field (map default records).
    void SetFromDefault(const char* key, uint64_t defaultField);

private:
    // The first entry whose key is not less than the key.
    uint32_t LowerBound(const char* key) const;
    // Inserts an entry with an uninitialised value at position; answers the value block.
    uint8_t* InsertAt(uint32_t position, const char* key);
    void ResetCursor();

    uint32_t m_valueSize;
    uint16_t m_cursorIndex = 0;
    Entry* m_cursorEntry = nullptr;
    ScriptTypeRef m_valueType;
    Entry* m_entries = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

} // namespace qel
