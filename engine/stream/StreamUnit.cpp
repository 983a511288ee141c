#include "engine/stream/StreamUnit.h"

#include "engine/core/PlatformLog.h"
#include "engine/core/string/TextUtil.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/RIRDataSection.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/stream/StreamGameHooks.h"

#include <cstring>

namespace qel {

namespace {

struct StreamUnitGlobals {
    StreamUnit units[StreamUnit::UnitCount];
    int32_t mainUnitId = -1;
    int32_t previousMainUnitId = -1;
    char levelName[StreamUnit::NameSize] = {};
    uint32_t generation = 0;
    // The session host's unit key, kept on a client until it is applied.
    bool replicatedKeySet = false;
    uint32_t replicatedUnitId = 0;
    Vector3 replicatedOffset;
};

StreamUnitGlobals& StreamUnits() {
    static StreamUnitGlobals globals;
    return globals;
}

bool StreamUnitIsSessionClient() {
    const StreamGameHooks& hooks = GetStreamGameHooks();
    return hooks.isSessionClient != nullptr && hooks.isSessionClient();
}

// The unit's level data: the file's first RIR record, when it is a level record of the full size whose
// lists all stay inside the record. Level data whose counts or pointers run past their record are
// reported once and the unit goes on without level data.
const UnitLevelData* StreamUnitFindLevelData(const ResolveEntry* entry, const char* unitName) {
    if (entry == nullptr || entry->m_loadedSections == nullptr) {
        return nullptr;
    }
    const Array<uint32_t>& keys = entry->m_loadedSections->keys;
    for (uint32_t i = 0; i < keys.GetCount(); ++i) {
        if (TypedSectionType(keys[i]) != SectionType_RIRData) {
            continue;
        }
        const int32_t id = TypedSectionObjectId(keys[i]);
        const RIRDataSection::RecordHeader* record = RIRDataSection::GetRecord(id);
        ResolveSection* rir = GetSectionType(SectionType_RIRData);
        if (record == nullptr || rir == nullptr || record->resourceType != ResourceType_UnitLevel ||
            rir->GetSize(id) < UnitLevelDataSize) {
            return nullptr;
        }
        const auto* level = static_cast<const UnitLevelData*>(RIRDataSection::GetData(id, true));
        char error[160];
        if (level != nullptr && !ValidateUnitLevelData(level, level, rir->GetSize(id), error, sizeof(error))) {
            PlatformLog("Stream", "Unit %s: level data refused: %s", unitName, error);
            return nullptr;
        }
        return level;
    }
    return nullptr;
}

// The unit's object list: the zone record that the file's primary section, a zone section, points at
// first. Null when the primary section is not a zone or the pointer leaves the zone's own block.
uint8_t* StreamUnitFindZoneRecord(const ResolveEntry* entry) {
    if (entry == nullptr || entry->m_loadedSections == nullptr || entry->m_primarySection < 0) {
        return nullptr;
    }
    const Array<uint32_t>& keys = entry->m_loadedSections->keys;
    if (uint32_t(entry->m_primarySection) >= keys.GetCount()) {
        return nullptr;
    }
    const uint32_t key = keys[uint32_t(entry->m_primarySection)];
    ResolveSection* zones = GetSectionType(SectionType_Zone);
    if (TypedSectionType(key) != SectionType_Zone || zones == nullptr) {
        return nullptr;
    }
    const int32_t id = TypedSectionObjectId(key);
    auto* block = static_cast<uint8_t*>(zones->GetObject(id));
    const uint64_t size = zones->GetSize(id);
    uint8_t* record = nullptr;
    if (block == nullptr || size < sizeof(record)) {
        return nullptr;
    }
    memcpy(&record, block, sizeof(record));
    const auto begin = reinterpret_cast<uintptr_t>(block);
    const auto at = reinterpret_cast<uintptr_t>(record);
    if (at < begin || at - begin > size - sizeof(int32_t)) {
        return nullptr;
    }
    return record;
}

// Frees a dumping record: its resource is released and the record reset.
void StreamUnitFree(StreamUnit* unit) {
    StreamUnit::Reset(unit);
}

} // namespace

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
        const int32_t main = StreamUnits().mainUnitId;
        if (main <= 0) {
            return nullptr;
        }
        for (StreamUnit& unit : StreamUnits().units) {
            if (unit.IsInUse() && unit.m_unitId == uint32_t(main)) {
                return &unit;
            }
        }
        return nullptr;
    }
    for (StreamUnit& unit : StreamUnits().units) {
        if (unit.IsInUse() && EqualsIgnoreCase(unit.m_name, name)) {
            return &unit;
        }
    }
    return nullptr;
}

bool StreamUnit::IsLoadingOrLoaded(uint32_t unitId) {
    for (const StreamUnit& unit : StreamUnits().units) {
        if (unit.IsInUse() && unit.m_unitId == unitId) {
            return true;
        }
    }
    return false;
}

bool StreamUnit::IsResourceLoaded(const StreamUnit* unit) {
    return unit == nullptr || unit->m_resource == nullptr || ResolveEntry::IsResolved(unit->m_resource);
}

bool StreamUnit::HasLoadFailed(const StreamUnit* unit) {
    return unit != nullptr && unit->m_resource != nullptr && ResolveEntry::HasFailed(unit->m_resource);
}

bool StreamUnit::Pump(bool /*wait*/, bool /*dropLoads*/) {
    bool loading = false;
    for (StreamUnit& unit : StreamUnits().units) {
        switch (unit.GetState()) {
        case State_Loading:
            if (HasLoadFailed(&unit)) {
                break; // never finished: whoever waits for it sees the failure and dumps it
            }
            if (IsResourceLoaded(&unit)) {
                FinishLoad(&unit);
            } else {
                loading = true;
            }
            break;
        case State_Dumping:
            StreamUnitFree(&unit);
            break;
        default:
            break;
        }
    }
    return loading;
}

bool StreamUnit::Dump(StreamUnit* unit, bool /*argument*/) {
    if (unit == nullptr || !unit->IsInUse()) {
        return false;
    }
    if (unit->GetState() == State_Loading) {
        // The request is cancelled: the record is free at once.
        Reset(unit);
        return false;
    }
    unit->m_state = uint8_t((unit->m_state & ~StateMask) | State_Dumping);
    unit->m_dumpQueued = 0;
    return true;
}

void StreamUnit::DumpAll(uint32_t keepId, bool argument) {
    StreamUnitGlobals& globals = StreamUnits();
    globals.previousMainUnitId = globals.mainUnitId;
    globals.mainUnitId = -1;
    for (StreamUnit& unit : globals.units) {
        if (unit.IsInUse() && unit.m_unitId != keepId) {
            Dump(&unit, argument);
        }
    }
}

void StreamUnit::FinishPendingDumps() {
    for (StreamUnit& unit : StreamUnits().units) {
        if (unit.GetState() == State_Dumping) {
            StreamUnitFree(&unit);
        }
    }
}

void StreamUnit::ProcessSignals() {
    // Units carry no signals yet, so no signal hand-over is ever pending.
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
    ResolveEntry::Release(&unit->m_resource);
    unit->m_resource = nullptr;
    unit->m_state = uint8_t(unit->m_state & ~StateMask);
    unit->m_unitId = 0;
    unit->m_hidden = 0;
    unit->m_unitFlags = 0;
    unit->m_saveFlags = 0;
    unit->m_levelData = nullptr;
    unit->m_zoneId = 0;
    unit->m_objectList = nullptr;
    unit->m_offset = Vector3{};
    unit->m_dumpQueued = 0;
    unit->m_gameSlot = nullptr;
    if (unit->m_unitId != 0 && GetCurrentStreamUnitID() == int32_t(unit->m_unitId)) {
        SetCurrentStreamUnitID(0);
    }
    unit->m_blendWeight = 0.0f;
    unit->m_blendWeightNormalised = 0;
    unit->m_currentEnvironment = nullptr;
}

void StreamUnit::ResetAll() {
    StreamUnitGlobals& globals = StreamUnits();
    for (StreamUnit& unit : globals.units) {
        Reset(&unit);
        unit.m_state = 0;
        unit.m_name[0] = '\0';
        unit.m_generationStamp = 0;
    }
    globals.mainUnitId = -1;
    globals.previousMainUnitId = -1;
    globals.levelName[0] = '\0';
    globals.generation = 0;
    globals.replicatedKeySet = false;
    globals.replicatedUnitId = 0;
    globals.replicatedOffset = Vector3{};
}

StreamUnit* StreamUnit::BeginLoad(const char* name, uint32_t unitId, const char* path) {
    StreamUnit* unit = nullptr;
    for (StreamUnit& candidate : StreamUnits().units) {
        if (candidate.GetState() == State_Free) {
            unit = &candidate;
            break;
        }
    }
    if (unit == nullptr) {
        return nullptr;
    }
    Reset(unit);
    unit->m_state = uint8_t((unit->m_state & ~StateMask) | State_Loading);
    SafeCopy(unit->m_name, name, NameSize);
    unit->m_unitId = unitId;
    SetMainUnit(int32_t(unitId), unit->m_name);
    // The unit holds one reference on its file from now until its record is freed; the pump finishes
    // the unit once the file has resolved.
    unit->m_resource = ResolveEntry::Request(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                             FilePriority_Normal, false);
    return unit;
}

void StreamUnit::FinishLoad(StreamUnit* unit) {
    if (unit == nullptr || unit->GetState() != State_Loading || HasLoadFailed(unit)) {
        return;
    }
    uint8_t* zoneRecord = StreamUnitFindZoneRecord(unit->m_resource);
    unit->m_objectList = zoneRecord;
    if (zoneRecord != nullptr) {
        memcpy(&unit->m_zoneId, zoneRecord, sizeof(unit->m_zoneId));
        if (unit->m_zoneId > 0) {
            unit->m_unitId = uint32_t(unit->m_zoneId);
        }
    }
    unit->m_levelData = StreamUnitFindLevelData(unit->m_resource, unit->m_name);
    unit->m_state = uint8_t((unit->m_state & ~StateMask) | State_Loaded);
    // Every load is a main load (linked loads come with signals): the unit becomes the main unit.
    SetMainUnit(int32_t(unit->m_unitId), unit->m_name);
    unit->m_unitFlags =
        uint16_t(unit->m_unitFlags | UnitFlag_Finished | UnitFlag_WasMain | UnitFlag_Initialised);
    // The engine's own debug lines are silent; a run's log still shows which levels it loaded.
    PlatformLog("Stream", "Unit loaded: %s (unit %u)", unit->m_name, unit->m_unitId);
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

void StreamEndOfUpdate(bool /*fullUpdate*/) {
    StreamUnit::Pump(false, false);
}

void StreamPausedUpdate() {
    StreamUnit::ProcessSignals();
}

void StreamInstanceBookkeeping() {}

} // namespace qel
