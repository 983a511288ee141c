// The stream signal table: the one registry of the signals of the loaded stream units and of each unit's
// signal slots (its links to the neighbouring units).
//
// A signal is a rectangular opening placed in a unit (a "streamsignal" component entry of the unit's zone:
// its matrix is the signal's transform, rows side axis X, normal Y, up axis Z, position T; its data give
// the half width and half height). Its ID is the unit seed's key combination with the entry's ID, so two
// units with the same entry IDs get different signal IDs. A signal slot is one entry of the level's signal
// list: the signal on this side, the signal it joins in the unit on the other side, that unit's ID and
// name, and, from the render settings' link through the same signal, the distance over which the two
// units' environments blend.
//
// A unit's entries are added when it finishes loading (AddUnit) and removed when it is dumped or its load
// is undone (RemoveUnit). The table reads the unit's level data and zone in place: the level data's lists
// have been checked against their section when the unit's file arrived (ValidateUnitLevelData), the
// zone's "streamsignal" entries by the zone-record check. A slot's signal is found by its own ID; a slot
// whose signal is not in the table (no entry in the zone) takes no part in crossing or portals.
//
// One table per process (CreateStreamSignalTable at game-system creation, right after the stream-layer
// manager; GetStreamSignalTable answers null before). Main thread only.
#pragma once

#include "engine/core/container/HashMap.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

namespace qel {

class StreamUnit;
class ObjectZone;
struct LevelRenderSettings;
struct UnitSignalEntry;
struct UnitLinkSource;
struct StreamSignalData;

// One signal of a loaded unit.
struct StreamSignal {
    uint64_t id = 0;
    const StreamSignalData* data = nullptr; // size, flags and name
    const uint8_t* entry = nullptr;         // the zone's 112-byte "streamsignal" entry
    uint32_t unitId = 0;
    int32_t slotIndex = -1; // the unit's slot that names this signal; -1 until one does
    Vector3 axisX;          // side axis
    Vector3 axisY;          // normal
    Vector3 axisZ;          // up axis
    Vector3 position;
    // T - wX - hZ, T - wX + hZ, T + wX + hZ, T + wX - hZ (w half width, h half height).
    Vector3 corners[4];
    Vector3 boxMin;
    Vector3 boxMax;
    Vector3 normal;

    // The signal's name for messages ("" without data).
    const char* GetName() const;
    uint32_t GetFlags() const;
    float GetHalfWidth() const;
    float GetHalfHeight() const;
};

// One signal slot of a unit (a link to the unit behind one of its signals).
struct StreamUnitLink {
    static constexpr uint32_t NameSize = 128;

    uint64_t ownSignalId = 0;
    uint64_t targetSignalId = 0;
    uint32_t targetUnitId = 0; // 0: none
    char targetName[NameSize] = {};
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    float blendDistance = 0.0f;
    uint8_t linkByte = 0;
    UnitSignalEntry* entry = nullptr;        // the level's signal entry (its flags; its seen byte is written)
    const UnitLinkSource* source = nullptr;  // the render settings' link through this signal, or null
};

// A unit's slots, in the order of its level's signal list.
struct StreamUnitLinkList {
    uint32_t count = 0;
    StreamUnitLink* links = nullptr;
};

class StreamSignalTable {
public:
    static constexpr uint64_t SignalMapSize = 64;

    StreamSignalTable();
    ~StreamSignalTable();
    StreamSignalTable(const StreamSignalTable&) = delete;
    StreamSignalTable& operator=(const StreamSignalTable&) = delete;

    // Enters the unit's signals and slots: the "streamsignal" entries of its zone (its loaded object zone)
    // and the signal list and links of its level data. A unit without level data or signals still gets an
    // (empty) slot list.
    void AddUnit(const StreamUnit* unit);
    // The same from the parts themselves (the zone's entries may be null, and so may the level data).
    void AddUnitParts(uint32_t unitId, const ObjectZone* zone, UnitSignalEntry* signals, uint32_t signalCount,
                      const LevelRenderSettings* settings);
    // Deletes every signal of the unit and its slot list (nothing when it has none).
    void RemoveUnit(uint32_t unitId);

    // Creates a signal from a zone entry and enters it under its ID (an existing signal of that ID is kept
    // and answered).
    StreamSignal* CreateSignalObject(uint64_t signalId, const StreamSignalData* data, const uint8_t* entry,
                                     uint32_t unitId);
    // The unit's slot list, inserting an empty one when missing (null when it cannot allocate).
    StreamUnitLinkList* GetUnitSlots(uint32_t unitId);
    // Fills a slot from a signal entry of the unit (seed: the unit's ID).
    static void SetUpSlot(StreamUnitLink* slot, UnitSignalEntry* entry);
    // Deletes every signal of the unit.
    void EraseUnitSignals(uint32_t unitId);

    StreamSignal* FindSignal(uint64_t signalId) const;
    // The unit's slot list, or null.
    const StreamUnitLinkList* FindUnitSlots(uint32_t unitId) const;
    uint64_t GetSignalCount() const { return m_signals.GetCount(); }
    uint64_t GetUnitCount() const { return m_units.GetCount(); }
    const HashMap<uint64_t, StreamSignal*>& GetSignalMap() const { return m_signals; }
    const HashMap<uint32_t, StreamUnitLinkList>& GetUnitMap() const { return m_units; }

    // Empties the table (level end in tests).
    void Clear();

private:
    HashMap<uint64_t, StreamSignal*> m_signals;
    HashMap<uint32_t, StreamUnitLinkList> m_units;
};

// The unit seed from a unit ID, and a signal's ID from the seed and its zone entry's ID.
uint64_t StreamUnitSeed(uint32_t unitId);
uint64_t StreamSignalID(uint64_t seed, uint64_t entryId);

// One signal crossed by a segment: where along the segment, which signal, and the unit it belongs to.
struct StreamSignalHit {
    float fraction = 0.0f;
    StreamSignal* signal = nullptr;
    StreamUnit* unit = nullptr;
};
constexpr uint32_t MaxCrossedSignals = 8;

// The signals of loaded units (of every unit for unit ID 0, else of that unit alone) that the segment from
// start to end passes through, each tested as its rectangle placed by its unit's offset; units in table
// order, signals in slot order. At most MaxCrossedSignals hits are written; answers their number.
uint32_t FindCrossedSignals(StreamSignalHit* hits, const Vector3& start, const Vector3& end, uint32_t unitId);

// Marks, in every loaded unit, the signal entries that lead to the unit (their seen byte).
void StreamMarkSignalsTo(uint32_t unitId);

// Creates the one table (later calls answer it again).
StreamSignalTable* CreateStreamSignalTable();
// The table, or null before it was created.
StreamSignalTable* GetStreamSignalTable();

} // namespace qel
