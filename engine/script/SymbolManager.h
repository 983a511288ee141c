// The process-wide table of names behind Symbol.
//
// Names live in an array of 16-byte entries (text pointer, canonical index, next index in the hash chain),
// found through 8191 hash chains. Entry 0 is the empty name. The build fixes the indexes of the names that
// compiled data uses in a static table ("symbol.ids"); LoadStaticSymbols places those names at their indexes
// and, on the first load, reserves the 3000 indexes after them for content tables as placeholders (entries
// outside every chain). Names made at run time are appended after the reserved range or reuse freed entries.
// When a later table gives a static index to a name that already has a dynamic one, the dynamic entry takes
// the static index as its canonical index, so both compare equal.
//
// Main thread only; nothing is locked. Errors (overflow, conflicting tables) go through ReportFatalError and
// leave the table usable.
#pragma once

#include "engine/core/container/RCObject.h"

#include <cstdint>

namespace qel {

class SymbolManager : public RCObject {
public:
    static constexpr uint32_t BucketCount = 8191;
    static constexpr uint32_t InitialCapacity = 28672;
    static constexpr uint32_t CapacityStep = 4096;
    // Indexes 0 to 65533; 0xFFFF is "none" and 0xFFFE is never handed out.
    static constexpr uint32_t MaxEntries = 65534;
    static constexpr uint32_t ContentReserve = 3000;
    static constexpr uint16_t End = 0xFFFF;

    struct Entry {
        const char* name;   // null while the entry is on the free list
        uint16_t canonical;
        uint16_t next;      // hash chain, or free list while free
        uint8_t ownsName;   // name is a heap copy of this table
    };
    static_assert(sizeof(Entry) == 16, "symbol entries are 16 bytes");

    SymbolManager();
    ~SymbolManager() override;
    SymbolManager(const SymbolManager&) = delete;
    SymbolManager& operator=(const SymbolManager&) = delete;

    // The process-wide table, made (with the empty name at 0) on first use. It holds one reference; at exit it
    // is released only when no name but the empty one is left in its chains.
    static SymbolManager& Get();
    // Installs another table as the process-wide one (null: the next Get makes a fresh one) and hands back the
    // previous one with its reference, for tests that need a table of their own.
    static SymbolManager* Exchange(SymbolManager* replacement);

    // Loads a static table into the process-wide table: names[i] is the name of id i + 1 ("" or null for an
    // id without a name). count is the highest id. Called by the game initialisation with the base table
    // before any other symbol is made, and again for content that brings a longer table.
    static void LoadStaticSymbols(const char* const* names, uint32_t count);
    // The same on this table.
    void LoadStaticTable(const char* const* names, uint32_t count);

    // The canonical index of a name, added when missing (copied when copy is set; see Symbol::FromName).
    // 0 for a null or empty name; Symbol::None when the table is full.
    uint16_t FindOrAdd(const char* name, bool copy);

    // The entry's text ("" for placeholders, free entries and indexes outside the table).
    const char* GetName(uint16_t index) const;
    // The entry's canonical index (the index itself outside the table).
    uint16_t GetCanonical(uint16_t index) const;
    bool IsPlaceholder(uint16_t index) const;
    // Two indexes name the same symbol: equal, or with equal canonical indexes.
    bool AreEquivalent(uint16_t a, uint16_t b) const;
    // No name but the empty one is in the hash chains.
    bool HoldsOnlyEmptyName() const;

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint16_t GetFreeHead() const { return m_freeHead; }
    uint16_t GetReservedEnd() const { return m_reservedEnd; }
    bool IsReserved() const { return m_reserved != 0; }
    uint32_t GetStaticCount() const { return m_staticCount; }
    uint32_t GetHighestIndex() const { return m_highestIndex; }

    // The chain (0 to 8190) of a name: its little-endian 32-bit words folded as h = (word + h * 64) mod 8191.
    static uint32_t HashName(const char* name);

private:
    uint16_t Find(const char* name, uint32_t bucket) const;
    uint16_t Add(const char* name, uint32_t bucket, bool copy);
    // Appends an entry (growing the array); End after reporting "Symbol Overflow!".
    uint16_t Append();
    bool Grow();
    void SetName(Entry& entry, const char* name, bool copy);
    void ReleaseName(Entry& entry);
    void MakePlaceholder(uint16_t index);
    void PushFree(uint16_t index);
    bool RemoveFree(uint16_t index);
    // Makes index exist as a placeholder when it lies beyond the array (filling any gap with placeholders).
    bool ExtendWithPlaceholders(uint32_t index);

    uint16_t m_buckets[BucketCount];
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    Entry* m_entries = nullptr;
    uint16_t m_freeHead = End;
    uint16_t m_reservedEnd = 0;
    uint8_t m_reserved = 0;
    uint32_t m_staticCount = 0;
    uint32_t m_highestIndex = 0;
};

} // namespace qel
