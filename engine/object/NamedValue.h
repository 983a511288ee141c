// Named values: small typed game values (a vector, an integer, a float or a flag) named by a script symbol,
// which gameplay code, action graphs, timelines, AI and script natives share. They live in value maps: one
// global table for the whole game and one map per instance inside its NamedValueComponent.
//
// NamedValue is one record: 16 bytes of value read according to its type tag, then the tag. Tags 5 to 9
// are computed values: the record holds a context and a function, and every read calls the function.
// Every getter converts from whatever the record holds and never fails: what cannot be read gives false,
// 0, 0.0 or the zero vector.
//
// SymbolKeyedMap is the chained map behind every symbol-keyed table of the named values (the value maps,
// and the pending changes and history of replication). A symbol's bucket is its index modulo the bucket
// count; two symbols match when their indexes are equal or when the symbol table gives both the same
// canonical index (so an entry stored under another index of the same name is found only when it shares
// the key's bucket). Entries are allocated one at a time and keep their address until they are erased or
// the map is cleared: growing relinks them without moving them, and callers keep value addresses.
//
// Not synchronised: main thread, or under the owner's lock.
#pragma once

#include "engine/core/container/ContainerMemory.h"
#include "engine/core/container/HashTable.h"
#include "engine/core/math/Vector3.h"
#include "engine/script/Symbol.h"
#include "engine/script/SymbolManager.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace qel {

struct NamedValue {
    enum Tag : int32_t {
        Tag_Vector3 = 0, // x, y, z (w is carried but not part of the value)
        Tag_Vector4 = 1, // x, y, z, w
        Tag_Int = 2,
        Tag_Float = 3,
        Tag_Bool = 4, // one byte, 0 or 1
        Tag_ComputedVector3 = 5,
        Tag_ComputedVector4 = 6,
        Tag_ComputedInt = 7,
        Tag_ComputedFloat = 8,
        Tag_ComputedBool = 9,
    };
    // Computed values: vector functions fill (or point at) four floats; the others answer the value.
    using VectorFunction = const float* (*)(float* result, void* context);
    using IntFunction = int32_t (*)(void* context);
    using FloatFunction = float (*)(void* context);
    using BoolFunction = bool (*)(void* context);

    union Storage {
        float f[4];
        int32_t i;
        float scalar;
        uint8_t b;
        struct {
            void* context;
            void (*function)();
        } computed;
        uint8_t bytes[16];
    };

    // A new record is the float 0.0 with the rest of the value zero.
    Storage value{};
    int32_t tag = Tag_Float;
    uint32_t reserved = 0;

    static bool IsComputedTag(int32_t tag) { return tag >= Tag_ComputedVector3 && tag <= Tag_ComputedBool; }

    // The typed reads: each converts from the stored kind (a scalar s in a vector reads (s, 0, 0, 0)).
    bool GetBool() const;
    float GetFloat() const;
    // Floats are truncated toward zero (not-a-number reads 0; values beyond the range saturate).
    int32_t GetInt() const;
    // Tags 0 and 1 give (x, y, z, 0); tag 5 the four floats its function returned.
    Vector3 GetVector() const;
    // All four floats of tags 0 and 1; tag 5 gives (x, y, z, 0) of its result.
    Vector3 GetVector4() const;

    // The stored setters: each sets its tag and stores its value (SetVector3 keeps the fourth float).
    void SetVector3(float x, float y, float z);
    void SetVector4(float x, float y, float z, float w);
    void SetInt(int32_t v);
    void SetFloat(float v);
    void SetBool(bool v);
    // Computed bindings (null functions read as the defaults).
    void BindVector3(VectorFunction function, void* context);
    void BindVector4(VectorFunction function, void* context);
    void BindInt(IntFunction function, void* context);
    void BindFloat(FloatFunction function, void* context);
    void BindBool(BoolFunction function, void* context);

    // Stores what `incoming` holds as its setter stores it (a three-float vector keeps this record's
    // fourth float) and answers whether the write counts as a change: the tag differs, or the stored fields
    // differ (floats by 0.001 or more).
    bool Store(const NamedValue& incoming);
};
static_assert(sizeof(NamedValue) == 24, "a named value is 16 bytes of value, the tag and 4 reserved bytes");

// Truncation toward zero without undefined behaviour: not-a-number gives 0, values beyond the 32-bit range
// saturate.
int32_t TruncateToInt(float value);

template <typename V> class SymbolKeyedMap {
public:
    struct Entry {
        Entry* next;
        uint16_t symbol;
        V value;
    };

    // `reservedBuckets` buckets allocated, `bucketsInUse` of them in use; the map grows on demand.
    SymbolKeyedMap(uint32_t reservedBuckets, uint32_t bucketsInUse) {
        m_buckets = static_cast<Entry**>(ContainerAlloc(sizeof(Entry*) * reservedBuckets));
        if (m_buckets != nullptr) {
            std::memset(static_cast<void*>(m_buckets), 0, sizeof(Entry*) * reservedBuckets);
            m_allocated = reservedBuckets;
            m_modulus = bucketsInUse <= reservedBuckets ? bucketsInUse : reservedBuckets;
        }
    }
    ~SymbolKeyedMap() {
        Clear();
        ContainerFree(m_buckets);
    }
    SymbolKeyedMap(const SymbolKeyedMap&) = delete;
    SymbolKeyedMap& operator=(const SymbolKeyedMap&) = delete;

    // The value of the first entry of the key's bucket that matches the key, or null.
    V* Find(Symbol key) const {
        if (m_count == 0) {
            return nullptr;
        }
        Entry* entry = FindEntry(key);
        return entry != nullptr ? &entry->value : nullptr;
    }

    // The matching value, or a new entry's value (V()) linked at the head of the key's bucket after the map
    // has grown to hold one more entry. Null only when the heap has no memory (it has reported it).
    V* FindOrAdd(Symbol key, bool* added = nullptr) {
        if (added != nullptr) {
            *added = false;
        }
        if (m_count != 0) {
            if (Entry* entry = FindEntry(key)) {
                return &entry->value;
            }
        }
        Grow(m_count + 1);
        if (m_modulus == 0) {
            return nullptr;
        }
        void* memory = ContainerAlloc(sizeof(Entry));
        if (memory == nullptr) {
            return nullptr;
        }
        Entry* entry = new (memory) Entry{nullptr, key.index, V()};
        Entry*& head = m_buckets[key.index % m_modulus];
        entry->next = head;
        head = entry;
        ++m_count;
        if (added != nullptr) {
            *added = true;
        }
        return &entry->value;
    }

    // Removes every entry of the key's bucket that matches the key; answers how many. A map left empty
    // uses one bucket until it grows again.
    uint32_t Erase(Symbol key) {
        if (m_count == 0) {
            return 0;
        }
        const SymbolManager& symbols = SymbolManager::Get();
        const uint16_t canonical = symbols.GetCanonical(key.index);
        uint32_t removed = 0;
        Entry** link = &m_buckets[key.index % m_modulus];
        while (*link != nullptr) {
            Entry* entry = *link;
            if (entry->symbol == key.index || symbols.GetCanonical(entry->symbol) == canonical) {
                *link = entry->next;
                DestroyEntry(entry);
                ++removed;
            } else {
                link = &entry->next;
            }
        }
        m_count -= removed;
        if (m_count == 0 && removed != 0) {
            m_modulus = 1;
        }
        return removed;
    }

    // Frees every entry; the map keeps its bucket array and uses one bucket.
    void Clear() {
        for (uint32_t i = 0; i < m_modulus; ++i) {
            Entry* entry = m_buckets[i];
            m_buckets[i] = nullptr;
            while (entry != nullptr) {
                Entry* next = entry->next;
                DestroyEntry(entry);
                entry = next;
            }
        }
        if (m_count != 0 || m_modulus > 1) {
            m_modulus = m_allocated != 0 ? 1 : 0;
        }
        m_count = 0;
    }

    // Visits every entry bucket by bucket, each chain from its head: f(symbol, value&).
    template <typename F> void ForEach(F&& f) const {
        for (uint32_t i = 0; i < m_modulus; ++i) {
            for (Entry* entry = m_buckets[i]; entry != nullptr; entry = entry->next) {
                f(Symbol::FromIndex(entry->symbol), entry->value);
            }
        }
    }

    uint32_t GetCount() const { return m_count; }
    uint32_t GetBucketCount() const { return m_modulus; }
    uint32_t GetAllocatedBuckets() const { return m_allocated; }

private:
    Entry* FindEntry(Symbol key) const {
        Entry* entry = m_buckets[key.index % m_modulus];
        // The exact index first: the canonical look-up is needed only when a chain holds other indexes.
        for (Entry* e = entry; e != nullptr; e = e->next) {
            if (e->symbol == key.index) {
                return e;
            }
        }
        if (entry == nullptr) {
            return nullptr;
        }
        const SymbolManager& symbols = SymbolManager::Get();
        const uint16_t canonical = symbols.GetCanonical(key.index);
        for (Entry* e = entry; e != nullptr; e = e->next) {
            if (symbols.GetCanonical(e->symbol) == canonical) {
                return e;
            }
        }
        return nullptr;
    }

    static void DestroyEntry(Entry* entry) {
        entry->~Entry();
        ContainerFree(entry);
    }

    // Makes the bucket count at least the next prime not below n: in the allocated array when it is large
    // enough, else in a new array (the entries are relinked, never moved).
    void Grow(uint32_t n) {
        if (m_modulus >= n) {
            return;
        }
        const uint64_t prime = HashTable::NextPrime(n);
        if (prime == 0 || prime <= m_modulus) {
            return;
        }
        Entry* all = nullptr;
        for (uint32_t i = 0; i < m_modulus; ++i) {
            Entry* entry = m_buckets[i];
            m_buckets[i] = nullptr;
            while (entry != nullptr) {
                Entry* next = entry->next;
                entry->next = all;
                all = entry;
                entry = next;
            }
        }
        if (prime > m_allocated) {
            auto* buckets = static_cast<Entry**>(ContainerAlloc(sizeof(Entry*) * prime));
            if (buckets != nullptr) {
                std::memset(static_cast<void*>(buckets), 0, sizeof(Entry*) * prime);
                ContainerFree(m_buckets);
                m_buckets = buckets;
                m_allocated = uint32_t(prime);
                m_modulus = uint32_t(prime);
            } else if (m_modulus == 0) {
                return; // nothing was linked, nothing to relink
            }
        } else {
            m_modulus = uint32_t(prime);
        }
        while (all != nullptr) {
            Entry* next = all->next;
            Entry*& head = m_buckets[all->symbol % m_modulus];
            all->next = head;
            head = all;
            all = next;
        }
    }

    Entry** m_buckets = nullptr;
    uint32_t m_allocated = 0;
    uint32_t m_modulus = 0;
    uint32_t m_count = 0;
};

class NamedValueMap : public SymbolKeyedMap<NamedValue> {
public:
    // 193 buckets reserved, 17 in use.
    static constexpr uint32_t ReservedBuckets = 193;
    static constexpr uint32_t InitialBuckets = 17;

    NamedValueMap() : SymbolKeyedMap(ReservedBuckets, InitialBuckets) {}

    // The global table (null outside CreateGlobal ... DestroyGlobal).
    static NamedValueMap* GetGlobal();
    // Makes the global table (an existing one is destroyed first, so its values are forgotten).
    static void CreateGlobal();
    // Frees the global table and every value in it; the pointer becomes null.
    static void DestroyGlobal();
};

} // namespace qel
