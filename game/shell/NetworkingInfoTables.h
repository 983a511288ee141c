// The networking-info tables, built from the "GlobalNetworkingInfo" data record when it loads: set A (named
// values that are not replicated), map B (symbol key to its 12-byte record), map C (id to translated id),
// map D (key to its 32-byte record) and set E (object ids that are not listed for replication).
//
// Record layout (64-bit pointers, little-endian): +0 pointer to 16-bit ids of set A, +8 their count; +16
// pointer to 12-byte records keyed by their first 16-bit field (table B), +24 count; +40 pointer to 40-byte
// records (16-bit id at +0, translated id at +20; table C), +48 count; +56 pointer to 32-byte records keyed
// by their first 16-bit field (table D), +64 count; +72 pointer to 16-bit object ids (set E), +80 count. A
// table whose pointer is null counts as empty whatever its count says. An id already present keeps its
// first entry. Keys compare as equal ids (the script symbol table's static indexes are not consulted yet).
//
// Main thread only. Records found through the maps point into the loaded record and live as long as it.
#pragma once

#include <cstdint>

namespace NetworkingInfoTableLayout {
constexpr uint32_t SetA = 0;
constexpr uint32_t SetACount = 8;
constexpr uint32_t TableB = 16;
constexpr uint32_t TableBCount = 24;
constexpr uint32_t TableC = 40;
constexpr uint32_t TableCCount = 48;
constexpr uint32_t TableD = 56;
constexpr uint32_t TableDCount = 64;
constexpr uint32_t SetE = 72;
constexpr uint32_t SetECount = 80;
constexpr uint32_t RecordSize = 84;
constexpr uint32_t TableBRecordSize = 12;
constexpr uint32_t TableCRecordSize = 40;
constexpr uint32_t TableCTranslatedId = 20;
constexpr uint32_t TableDRecordSize = 32;
} // namespace NetworkingInfoTableLayout

// Rebuilds the five tables from the loaded "GlobalNetworkingInfo" record (all empty without one).
void BuildNetworkingInfoTables();
// The same from a given record (null: not loaded).
void BuildNetworkingInfoTablesFromRecord(const void* record);
// True when set A is empty or does not hold the symbol.
bool IsReplicatedNamedValue(uint16_t symbol);
// True when set E is empty or does not hold the id.
bool IsUnlistedObjectId(uint16_t id);
// The table-B record of the key, or null.
const void* FindNetworkingSymbolRecord(uint16_t key);
// The table-D record of the key, or null (also when no record is loaded).
const void* FindNetworkingKeyRecord(uint32_t key);
// The translated id of table C: the id unchanged without an entry.
uint16_t FindTranslatedNetworkingId(uint16_t id);
