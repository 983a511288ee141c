// The stream units' shared state inside the stream folder: the table with the streaming globals, the
// request queue and the load groups, and field access for the unit's own operations (load, finish load,
// dump, queue). Not for use outside engine/stream. Main thread only.
#pragma once

#include "engine/stream/StreamUnit.h"

#include <vector>

namespace qel {

struct StreamUnitGlobals {
    StreamUnit units[StreamUnit::UnitCount];
    int32_t mainUnitId = -1;
    int32_t previousMainUnitId = -1;
    char levelName[StreamUnit::NameSize] = {};
    uint32_t generation = 0;
    bool relocationPending = false;
    StreamFocus focuses[StreamFocusCapacity];
    uint32_t focusCount = 0;
    // Set by a request without wait until the next finish load: finish load then skips the save hook.
    bool noWait = false;
    uint32_t snowUnits = 0;
    StreamRequest requests[StreamRequestCapacity];
    uint32_t requestCount = 0;
    std::vector<std::vector<uint16_t>> loadGroups;
    // The session host's unit key, kept on a client until it is applied.
    bool replicatedKeySet = false;
    uint32_t replicatedUnitId = 0;
    Vector3 replicatedOffset;
};

StreamUnitGlobals& StreamUnits();

// The unit's private fields, for the stream unit's own operations.
struct StreamUnitAccess {
    static uint32_t& UnitId(StreamUnit* unit) { return unit->m_unitId; }
    static uint8_t& State(StreamUnit* unit) { return unit->m_state; }
    static uint8_t& Hidden(StreamUnit* unit) { return unit->m_hidden; }
    static char* Name(StreamUnit* unit) { return unit->m_name; }
    static const UnitLevelData*& LevelData(StreamUnit* unit) { return unit->m_levelData; }
    static int32_t& ZoneId(StreamUnit* unit) { return unit->m_zoneId; }
    static void*& ObjectList(StreamUnit* unit) { return unit->m_objectList; }
    static ResolveEntry*& Resource(StreamUnit* unit) { return unit->m_resource; }
    static Vector3& Offset(StreamUnit* unit) { return unit->m_offset; }
    static uint8_t& DumpQueued(StreamUnit* unit) { return unit->m_dumpQueued; }
    static StreamLevelRecord*& LevelRecord(StreamUnit* unit) { return unit->m_levelRecord; }
    static uint32_t& LevelWord(StreamUnit* unit) { return unit->m_levelWord; }
    static uint8_t* LevelBytes(StreamUnit* unit) { return unit->m_levelBytes; }
    static ScriptObject*& Script(StreamUnit* unit) { return unit->m_scriptObject; }
    static double& LoadTime(StreamUnit* unit) { return unit->m_loadTime; }
    static const uint8_t*& LevelBlock(StreamUnit* unit) { return unit->m_levelBlock; }
    static StreamLevelPlacement& Placement(StreamUnit* unit) { return unit->m_levelPlacement; }
    static ObjectZone*& Zone(StreamUnit* unit) { return unit->m_zone; }
    static uint64_t& LevelInstance(StreamUnit* unit) { return unit->m_levelInstance; }
    static int32_t& QueuedChildPlacements(StreamUnit* unit) { return unit->m_queuedChildPlacements; }
    static StreamUnit*& LoadSource(StreamUnit* unit) { return unit->m_loadSource; }
    static uint8_t& MainLoad(StreamUnit* unit) { return unit->m_mainLoad; }
};

// Lets the unit's script object go: stopped, its link to the unit cleared, the unit's root on it removed
// (the collector takes it once nothing else refers to it), the reference cleared.
void StreamUnitReleaseScriptObject(StreamUnit* unit);
// Writes the state (the top bit of the state byte kept).
void StreamUnitSetState(StreamUnit* unit, uint8_t state);
// The level header's flags (0 without level data).
uint32_t StreamUnitLevelFlags(const StreamUnit* unit);
// Frees a record whose dump has ended (or that is dumped outside the queue): the pin released, its
// signals leave the registry, the resource released, the record reset.
void StreamUnitFree(StreamUnit* unit);
// Runs the load callback of a loading unit whose file has arrived when the resource system did not (the
// file was already resident, so the request joined it without a callback). True when the unit finished.
bool StreamUnitFinishIfArrived(StreamUnit* unit);
// The main-load and linked-load callbacks of a unit's file.
void StreamUnitMainLoaded(void* primaryObject, void* context, void* argument, ResolveEntry* entry);
void StreamUnitLinkedLoaded(void* primaryObject, void* context, void* argument, ResolveEntry* entry);

} // namespace qel
