#include "engine/stream/StreamUnit.h"

#include "engine/core/string/TextUtil.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/instance/Instance.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamUnitInternal.h"
#include "engine/stream/WorldScene.h"

#include <cstring>

namespace qel {

StreamUnitGlobals& StreamUnits() {
    static StreamUnitGlobals globals;
    return globals;
}

namespace {

bool StreamUnitIsSessionClient() {
    const StreamGameHooks& hooks = GetStreamGameHooks();
    return hooks.isSessionClient != nullptr && hooks.isSessionClient();
}

// The record in state 1, 2 or 4 whose ID matches as 16-bit values.
StreamUnit* StreamUnitFind16(uint32_t unitId) {
    for (StreamUnit& unit : StreamUnits().units) {
        if (unit.GetState() != StreamUnit::State_Free && (unit.GetUnitID() & 0xFFFF) == (unitId & 0xFFFF)) {
            return &unit;
        }
    }
    return nullptr;
}

} // namespace

void StreamUnitSetState(StreamUnit* unit, uint8_t state) {
    uint8_t& byte = StreamUnitAccess::State(unit);
    byte = uint8_t((byte & ~StreamUnit::StateMask) | (state & StreamUnit::StateMask));
}

uint32_t StreamUnitLevelFlags(const StreamUnit* unit) {
    return unit != nullptr && unit->GetLevelData() != nullptr ? unit->GetLevelData()->flags : 0;
}

Instance* StreamUnit::GetLevelInstance() const {
    return m_levelInstance != 0 ? Instance::FromHandle(m_levelInstance) : nullptr;
}

StreamUnit* StreamUnit::GetUnit(uint32_t index) {
    return index < UnitCount ? &StreamUnits().units[index] : nullptr;
}

StreamUnit* StreamUnit::FindByID(uint32_t unitId, bool loadedOnly) {
    for (StreamUnit& unit : StreamUnits().units) {
        const uint8_t state = unit.GetState();
        const bool matches = loadedOnly ? state == State_Loaded : state != State_Free;
        if (matches && unit.m_unitId == unitId) {
            return &unit;
        }
    }
    return nullptr;
}

StreamUnit* StreamUnit::FindByName(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (StreamUnit& unit : StreamUnits().units) {
        if (unit.IsInUse() && EqualsIgnoreCase(unit.m_name, name)) {
            return &unit;
        }
    }
    return nullptr;
}

StreamLevelRecord* StreamUnit::FindLoadedLevel(uint32_t unitId) {
    StreamUnit* unit = FindLoaded(unitId);
    return unit != nullptr ? unit->m_levelRecord : nullptr;
}

bool StreamUnit::IsLoadingOrLoaded(uint32_t unitId) {
    return FindLoadingOrLoaded(unitId) != nullptr;
}

StreamUnit* StreamUnit::FindLoadingOrLoaded(uint32_t unitId) {
    for (StreamUnit& unit : StreamUnits().units) {
        if (unit.IsInUse() && unit.m_unitId == unitId) {
            return &unit;
        }
    }
    return nullptr;
}

ObjectZone* StreamUnit::GetZone(const StreamUnit* unit) {
    if (unit == nullptr || unit->m_zoneId <= 0) {
        return nullptr;
    }
    return ObjectZoneManager::Get()->FindLoadedZone(uint32_t(unit->m_zoneId));
}

bool StreamUnit::IsResourceLoaded(const StreamUnit* unit) {
    return unit == nullptr || unit->m_resource == nullptr || ResolveEntry::IsResolved(unit->m_resource);
}

bool StreamUnit::HasLoadFailed(const StreamUnit* unit) {
    return unit != nullptr && unit->m_resource != nullptr && ResolveEntry::HasFailed(unit->m_resource);
}

void StreamUnit::AddPendingRemoval(StreamUnit* unit) {
    if (unit != nullptr) {
        ++unit->m_pendingRemovals;
    }
}

void StreamUnit::RemovePendingRemoval(StreamUnit* unit) {
    if (unit != nullptr && unit->m_pendingRemovals > 0) {
        --unit->m_pendingRemovals;
    }
}

StreamUnit* StreamUnit::TableEnd() {
    return StreamUnits().units + UnitCount;
}

StreamUnit* StreamUnit::AddQueuedChildPlacements(uint32_t unitId, int32_t delta) {
    StreamUnit* unit = StreamUnitFind16(unitId);
    if (unit == nullptr) {
        return TableEnd();
    }
    unit->m_queuedChildPlacements += delta;
    return unit;
}

StreamUnit* StreamUnit::DoneQueuedChildPlacement(uint32_t unitId) {
    return AddQueuedChildPlacements(unitId, -1);
}

void StreamUnit::PinZoneResources(StreamUnit* unit) {
    if (unit == nullptr || unit->m_pinHeld != 0 || unit->m_resource == nullptr) {
        return;
    }
    unit->m_pin = unit->m_resource;
    ResolveEntry::AddRef(&unit->m_pin);
    unit->m_pinHeld = 1;
}

void StreamUnit::UnpinZoneResources(StreamUnit* unit) {
    if (unit == nullptr || unit->m_pinHeld == 0) {
        return;
    }
    ResolveEntry::Release(&unit->m_pin);
    unit->m_pin = nullptr;
    unit->m_pinHeld = 0;
}

void StreamUnit::ProcessSignals() {
    // Units carry no signal hand-over yet, so nothing is ever pending.
}

Vector3 StreamUnit::GetOffset(const StreamUnit* unit) {
    return unit != nullptr ? unit->m_offset : Vector3{};
}

void StreamUnit::SetReplicatedKey(uint32_t unitId, const Vector3& offset) {
    if (!StreamUnitIsSessionClient()) {
        return;
    }
    StreamUnitGlobals& globals = StreamUnits();
    globals.replicatedKeySet = true;
    globals.replicatedUnitId = unitId;
    globals.replicatedOffset = offset;
}

void StreamUnit::ApplyReplicatedKey() {
    StreamUnitGlobals& globals = StreamUnits();
    if (!StreamUnitIsSessionClient() || !globals.replicatedKeySet) {
        return;
    }
    if (StreamUnit* unit = FindLoaded(globals.replicatedUnitId)) {
        unit->m_offset = globals.replicatedOffset;
    }
}

void StreamUnit::Reset(StreamUnit* unit) {
    if (unit == nullptr) {
        return;
    }
    UnpinZoneResources(unit);
    ResolveEntry::Release(&unit->m_resource);
    unit->m_resource = nullptr;
    unit->m_state = uint8_t(unit->m_state & ~StateMask);
    delete unit->m_levelRecord;
    unit->m_levelRecord = nullptr;
    unit->m_unitId = 0;
    unit->m_hidden = 0;
    unit->m_unitFlags = 0;
    unit->m_saveFlags = 0;
    unit->m_levelData = nullptr;
    unit->m_zoneId = 0;
    unit->m_objectList = nullptr;
    unit->m_zone = nullptr;
    unit->m_levelInstance = 0;
    unit->m_levelBlock = nullptr;
    unit->m_pendingRemovals = 0;
    unit->m_dumpQueued = 0;
    unit->m_levelPlacement = StreamLevelPlacement{};
    unit->m_offset = Vector3{};
    unit->m_gameSlot = nullptr;
    if (unit->m_unitId != 0 && GetCurrentStreamUnitID() == int32_t(unit->m_unitId)) {
        SetCurrentStreamUnitID(0);
    }
    unit->m_blendWeight = 0.0f;
    unit->m_blendWeightNormalised = 0;
    unit->m_currentEnvironment = nullptr;
    unit->m_loadSource = nullptr;
    unit->m_mainLoad = 0;
    // A record reset without its dump still takes its cell group out of the scene.
    if (unit->m_cellGroup != nullptr) {
        ReleaseUnitCellGroup(unit);
    }
    unit->m_cellGroup = nullptr;
}

void StreamUnit::ResetAll() {
    StreamUnitGlobals& globals = StreamUnits();
    for (StreamUnit& unit : globals.units) {
        ReleaseLevel(&unit);
    }
    ObjectZoneManager::Get()->ProcessRequests(false);
    for (StreamUnit& unit : globals.units) {
        Reset(&unit);
        unit.m_state = 0;
        unit.m_name[0] = '\0';
        unit.m_generationStamp = 0;
        StreamUnitReleaseScriptObject(&unit);
        unit.m_queuedChildPlacements = 0;
        unit.m_levelWord = 0;
        memset(unit.m_levelBytes, 0, sizeof(unit.m_levelBytes));
        unit.m_loadTime = 0.0;
    }
    globals.mainUnitId = -1;
    globals.previousMainUnitId = -1;
    globals.levelName[0] = '\0';
    globals.generation = 0;
    globals.relocationPending = false;
    globals.focusCount = 0;
    globals.noWait = false;
    globals.snowUnits = 0;
    globals.requestCount = 0;
    globals.loadGroups.clear();
    globals.replicatedKeySet = false;
    globals.replicatedUnitId = 0;
    globals.replicatedOffset = Vector3{};
}

int32_t GetMainUnitID() {
    return StreamUnits().mainUnitId;
}

int32_t GetPreviousMainUnitID() {
    return StreamUnits().previousMainUnitId;
}

void SetMainUnit(int32_t unitId, const char* name) {
    StreamUnitGlobals& globals = StreamUnits();
    if (globals.mainUnitId != unitId) {
        globals.previousMainUnitId = globals.mainUnitId;
        globals.mainUnitId = unitId;
    }
    if (name != nullptr && name != globals.levelName) {
        SafeCopy(globals.levelName, name, StreamUnit::NameSize);
    }
    globals.relocationPending = false;
    globals.focusCount = 0;
}

const char* GetStreamLevelName() {
    return StreamUnits().levelName;
}

uint32_t GetStreamGeneration() {
    return StreamUnits().generation;
}

uint32_t AdvanceStreamGeneration() {
    return ++StreamUnits().generation;
}

bool IsStreamRelocationPending() {
    return StreamUnits().relocationPending;
}

void SetStreamRelocationPending(bool pending) {
    StreamUnits().relocationPending = pending;
}

uint32_t GetStreamFocusCount() {
    return StreamUnits().focusCount;
}

StreamFocus* GetStreamFocus(uint32_t index) {
    return index < StreamFocusCapacity ? &StreamUnits().focuses[index] : nullptr;
}

void SetStreamFocusCount(uint32_t count) {
    StreamUnits().focusCount = count < StreamFocusCapacity ? count : StreamFocusCapacity;
}

uint32_t GetStreamSnowUnitCount() {
    return StreamUnits().snowUnits;
}

bool IsStreamingIdle(bool includeDumps) {
    if (FileSystem* top = GetMultiFileSystem(); top != nullptr && top->IsBusy() != 0) {
        return false;
    }
    for (const StreamUnit& unit : StreamUnits().units) {
        switch (unit.GetState()) {
        case StreamUnit::State_Loading:
            if (!StreamUnit::HasLoadFailed(&unit)) {
                return false; // a failed unit will not change any more
            }
            break;
        case StreamUnit::State_Dumping:
            if (includeDumps) {
                return false;
            }
            break;
        case StreamUnit::State_Loaded:
            if (!StreamUnit::IsResourceLoaded(&unit)) {
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

bool StreamUnit::Pump(bool wait, bool dropLoads) {
    StreamProcessQueue(wait, dropLoads);
    if (StreamUnits().requestCount == 0) {
        StreamFreeDumpedUnits();
    }
    // The zone requests and releases of the units' level instances.
    ObjectZoneManager::Get()->ProcessRequests(false);
    for (StreamUnit& unit : StreamUnits().units) {
        StreamUnitFinishIfArrived(&unit);
    }
    bool loading = false;
    for (const StreamUnit& unit : StreamUnits().units) {
        loading = loading || (unit.GetState() == State_Loading && !HasLoadFailed(&unit));
    }
    return loading;
}

void StreamUnit::DumpAll(uint32_t keepId, bool argument) {
    StreamDumpAllExcept(keepId, argument);
}

void StreamUnit::FinishPendingDumps() {
    StreamFreeDumpedUnits();
}

void StreamEndOfUpdate(bool /*fullUpdate*/) {
    StreamUnit::Pump(false, false);
}

void StreamPausedUpdate() {
    StreamUnit::ProcessSignals();
}

void StreamInstanceBookkeeping() {
    // The request queue's dumps are worked by the loader's pump at the end of the update.
}

} // namespace qel
