// A unit's load: its file requested, the load callbacks, the level record, finish load with the level
// instance and the script object, and the wait for a unit.
#include "engine/core/LogChannel.h"
#include "engine/core/PlatformLog.h"
#include "engine/core/job/ParallelFor.h"
#include "engine/core/memory/TransientHeapAllocator.h"
#include "engine/core/string/TextUtil.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/RIRDataSection.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptObject.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/Runnables.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamSignalTable.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/StreamUnitInternal.h"
#include "engine/stream/WorldScene.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace qel {

namespace {

// The unit's level data: the file's first RIR record, when it is a level record of the full size whose
// lists all stay inside the record. Level data whose counts or pointers run past their record are
// reported and the unit goes on without level data. The record's size goes into *size.
const UnitLevelData* StreamLoadFindLevelData(const ResolveEntry* entry, const char* unitName,
                                             uint64_t* size) {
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
        if (level != nullptr &&
            !ValidateUnitLevelData(level, level, rir->GetSize(id), error, sizeof(error))) {
            PlatformLog("Stream", "Unit %s: level data refused: %s", unitName, error);
            return nullptr;
        }
        *size = level != nullptr ? rir->GetSize(id) : 0;
        return level;
    }
    return nullptr;
}

// The unit's object list: the zone record that the file's primary section, a zone section, points at
// first. Null when the primary section is not a zone or the pointer leaves the zone's own block.
uint8_t* StreamLoadFindZoneRecord(const ResolveEntry* entry) {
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

// The unit whose request is running: its callback may come before the request returns.
StreamUnit* g_streamRequesting = nullptr;

// Whether a callback of the entry still belongs to the unit's current load.
bool StreamLoadCallbackIsCurrent(StreamUnit* unit, ResolveEntry* entry) {
    if (unit == nullptr || unit->GetState() != StreamUnit::State_Loading) {
        return false;
    }
    ResolveEntry*& resource = StreamUnitAccess::Resource(unit);
    if (unit == g_streamRequesting && resource == nullptr) {
        return true;
    }
    return resource == entry;
}

// The part of both callbacks after the level record: the unit ID from the loaded data, the level block.
void StreamLoadTakeLoadedData(StreamUnit* unit) {
    const StreamLevelRecord* level = unit->GetLevelRecord();
    if (level != nullptr && level->unitId != 0) {
        StreamUnitAccess::UnitId(unit) = level->unitId;
    }
    StreamUnitAccess::LevelBlock(unit) =
        unit->GetLevelData() != nullptr
            ? reinterpret_cast<const uint8_t*>(unit->GetLevelData()) + UnitLevelBlockOffset
            : nullptr;
}

void StreamLoadResetTransientHeap() {
    TransientHeapAllocator* heap = GetParallelForHeap();
    if (heap != nullptr && heap->GetName() != nullptr && strcmp(heap->GetName(), "GameTransientHeap") == 0) {
        heap->Reset();
    }
}

// Passes in a row with nothing outstanding in the file system after which a unit still loading is taken
// as a file that cannot arrive, even when nothing reported its failure.
constexpr uint32_t StreamLoadIdlePassLimit = 10;

bool StreamLoadShellRunning() {
    const StreamGameHooks& hooks = GetStreamGameHooks();
    return hooks.isShellRunning == nullptr || hooks.isShellRunning();
}

} // namespace

void StreamUnitMainLoaded(void* /*primaryObject*/, void* context, void* argument, ResolveEntry* entry) {
    auto* unit = static_cast<StreamUnit*>(argument);
    if (!StreamLoadCallbackIsCurrent(unit, entry) || ResolveEntry::HasFailed(entry)) {
        return; // a failed file leaves the unit loading; its waiter reports it
    }
    StreamUnit::CreateLevelRecord(unit, entry);
    StreamLevelRecord* level = unit->GetLevelRecord();
    GetRunnables().ApplyToLevel(level);
    StreamLoadTakeLoadedData(unit);
    SetMainUnit(int32_t(unit->GetUnitID()), unit->GetName());
    StreamUnit::FinishLoad(unit, static_cast<StreamUnit*>(context), true);
}

void StreamUnitLinkedLoaded(void* /*primaryObject*/, void* context, void* argument, ResolveEntry* entry) {
    auto* unit = static_cast<StreamUnit*>(argument);
    if (!StreamLoadCallbackIsCurrent(unit, entry) || ResolveEntry::HasFailed(entry)) {
        return;
    }
    StreamUnit::CreateLevelRecord(unit, entry);
    // No runnable override applies to a linked unit: its first start list is the level's default.
    if (StreamLevelRecord* level = unit->GetLevelRecord(); level != nullptr && level->levelData != nullptr) {
        level->activeStartLists[0] = level->levelData->startLists[0];
    }
    StreamLoadTakeLoadedData(unit);
    StreamUnit::FinishLoad(unit, static_cast<StreamUnit*>(context), false);
}

bool StreamUnitFinishIfArrived(StreamUnit* unit) {
    if (unit == nullptr || unit->GetState() != StreamUnit::State_Loading) {
        return false;
    }
    ResolveEntry* entry = StreamUnitAccess::Resource(unit);
    if (entry == nullptr || !ResolveEntry::IsResolved(entry) || ResolveEntry::HasFailed(entry)) {
        return false;
    }
    void* primary = ResolveEntry::GetPrimaryObject(entry);
    if (StreamUnitAccess::MainLoad(unit) != 0) {
        StreamUnitMainLoaded(primary, StreamUnitAccess::LoadSource(unit), unit, entry);
    } else {
        StreamUnitLinkedLoaded(primary, StreamUnitAccess::LoadSource(unit), unit, entry);
    }
    return unit->GetState() == StreamUnit::State_Loaded;
}

StreamUnit* StreamUnit::BeginLoad(const char* name, uint32_t unitId, const char* path,
                                  const UnitSignalEntry* signal, StreamUnit* source) {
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
    StreamUnitSetState(unit, State_Loading);
    SafeCopy(unit->m_name, name, NameSize);
    unit->m_unitId = unitId;
    ResolveCallback callback = &StreamUnitLinkedLoaded;
    unit->m_loadSource = source;
    unit->m_mainLoad = signal == nullptr ? 1 : 0;
    if (signal == nullptr) {
        SetMainUnit(int32_t(unitId), unit->m_name);
        callback = &StreamUnitMainLoaded;
    }
    // The unit holds one reference on its file from now until its record is freed; the callback builds
    // the unit once the file has arrived (possibly before Request returns).
    g_streamRequesting = unit;
    ResolveEntry* entry = ResolveEntry::Request(path, callback, source, unit, &unit->m_objectList, nullptr,
                                                nullptr, 0, FilePriority_Normal, false);
    g_streamRequesting = nullptr;
    unit->m_resource = entry;
    // A file that was resident already arrives without a callback.
    StreamUnitFinishIfArrived(unit);
    return unit;
}

void StreamUnit::CreateLevelRecord(StreamUnit* unit, ResolveEntry* entry) {
    if (unit == nullptr) {
        return;
    }
    if (unit->m_resource == nullptr) {
        unit->m_resource = entry;
    }
    delete unit->m_levelRecord;
    auto* level = new StreamLevelRecord;
    unit->m_levelRecord = level;
    uint8_t* zoneRecord = StreamLoadFindZoneRecord(entry);
    unit->m_objectList = zoneRecord;
    if (zoneRecord != nullptr) {
        memcpy(&unit->m_zoneId, zoneRecord, sizeof(unit->m_zoneId));
        if (unit->m_zoneId > 0) {
            level->unitId = uint32_t(unit->m_zoneId);
        }
    }
    unit->m_levelData = StreamLoadFindLevelData(entry, unit->m_name, &level->levelDataSize);
    level->levelData = unit->m_levelData;
    if (const UnitLevelData* data = unit->m_levelData) {
        level->renderSettings = data->renderSettings;
        level->signals = data->signals;
        level->designRecord =
            data->designId != 0 ? RIRDataSection::GetData(int32_t(data->designId), true) : nullptr;
        level->activeStartLists[0] = data->startLists[0];
        level->activeStartLists[1] = data->startLists[1];
    }
    level->baseHeight = 0.0f;
}

void StreamUnit::FinishLoad(StreamUnit* unit, StreamUnit* source, bool asMain) {
    if (unit == nullptr || unit->GetState() != State_Loading) {
        return;
    }
    StreamUnitGlobals& globals = StreamUnits();
    DebugPrintf("STREAM_FinishLoad %s", unit->m_name);
    // A run's log shows which units it loaded even though the engine's own debug lines are silent.
    PlatformLog("Stream", "Unit loaded: %s (unit %u)", unit->m_name, unit->m_unitId);
    StreamUnitSetState(unit, State_Loaded);
    const uint32_t levelFlags = StreamUnitLevelFlags(unit);
    if (StreamLevelRecord* level = unit->m_levelRecord; level != nullptr && level->baseHeight == 0.0f) {
        level->baseHeight =
            (levelFlags & UnitLevelFlag_PositiveBaseHeight) != 0 ? BaseHeightNoneAbove : BaseHeightNoneBelow;
    }

    // The unit's signals and slots enter the signal table, and its signals are hooked up to the source (or
    // the focus units, or the main unit). A detached unit is moved far away instead.
    if (StreamSignalTable* signals = GetStreamSignalTable()) {
        signals->AddUnit(unit);
    }
    // The unit's cell group in the world scene, which its signals' portals open into.
    CreateUnitCellGroup(unit);
    HookSignals(unit, source);
    if ((unit->m_unitFlags & UnitFlag_Detached) != 0) {
        Relocate(unit, DetachedUnitOffset);
    }
    // The cell group is in place: it becomes ready and the portal links waiting for it are made.
    RefreshScene(unit);

    // The level instance, then its time-of-day layers and the unit's world-state graph.
    BirthLevelInstance(unit);
    GetStreamLayerManager()->ApplyTimeOfDayStreaming(unit);
    GetStreamLayerManager()->ProcessWorldState(unit);

    // The level header's word and bytes; the unit is finished, and was the main unit when it is.
    if (const UnitLevelData* data = unit->m_levelData) {
        unit->m_levelWord = data->levelWord;
        memcpy(unit->m_levelBytes, data->levelBytes, sizeof(unit->m_levelBytes));
    }
    unit->m_unitFlags = uint16_t(unit->m_unitFlags | UnitFlag_Finished);
    if (int32_t(unit->m_unitId) == globals.mainUnitId) {
        unit->m_unitFlags = uint16_t(unit->m_unitFlags | UnitFlag_WasMain);
    }
    // The environment that the unit's stream layers select.
    SelectEnvironment(unit);
    unit->m_unitFlags = uint16_t(unit->m_unitFlags | UnitFlag_Initialised);
    CreateScriptObject(unit);
    // The light channels the level header lists are switched off (numbers outside 1 to 20 are ignored).
    if (LightManager* lights = LightManager::Get();
        lights != nullptr && unit->m_levelData != nullptr && unit->m_levelData->lightChannels != nullptr) {
        const UnitLightChannelList* channels = unit->m_levelData->lightChannels;
        lights->SwitchOffChannelNumbers(channels->channels, channels->count);
    }
    StreamAdvanceLoadGroups(unit->m_unitId);

    unit->m_loadTime = 0.0;
    unit->m_queuedChildPlacements = 0;
    globals.noWait = false;
    if ((levelFlags & UnitLevelFlag_Snow) != 0) {
        ++globals.snowUnits;
    }
    (void)asMain;
}

void StreamUnit::CreateScriptObject(StreamUnit* unit) {
    if (unit == nullptr || unit->m_scriptObject != nullptr) {
        return;
    }
    ScriptManager* scripts = ScriptManager::GetIfCreated();
    if (scripts == nullptr) {
        return;
    }
    const int32_t classId = unit->m_levelData != nullptr ? unit->m_levelData->scriptClassId : 0;
    ScriptType* type = scripts->FindClassOfKind(classId, "unit", "Unit");
    if (type == nullptr) {
        type = scripts->GetDefaultClassOfKind("Unit");
    }
    if (type == nullptr) {
        return; // without any unit class nothing is created
    }
    ScriptObject* object = ScriptObject::Create(type, nullptr);
    if (object == nullptr) {
        return;
    }
    // The unit holds the object (a root keeps it from the collector) and the object its unit.
    GetGarbageCollector().AddRoot(object);
    object->SetNativeLink(unit);
    unit->m_scriptObject = object;
    object->Start();
}

void StreamUnit::BirthLevelInstance(StreamUnit* unit) {
    if (unit == nullptr || unit->GetLevelInstance() != nullptr || unit->m_zoneId <= 0) {
        return;
    }
    StreamLevelPlacement& placement = unit->m_levelPlacement;
    placement = StreamLevelPlacement{};
    placement.zoneId = unit->m_zoneId;
    placement.kind = 1;
    placement.data = unit->m_levelBlock;
    placement.position = GetOffset(unit);
    placement.scale = 1.0f;
    unit->m_zone = GetZone(unit);
    ObjectInstanceBirthParams params(uint32_t(placement.zoneId), int32_t(unit->m_unitId));
    params.SetPlacement(0, placement.data);
    params.SetPosition(placement.position);
    params.SetRotation(Vector3{});
    params.SetScale(Vector3{1.0f, 1.0f, 1.0f, 0.0f});
    bool notReady = false;
    Instance* instance = nullptr;
    PlacementManager::Get().BirthNow(StreamUnit::GetPlacementID(unit->m_unitId), &params, &notReady,
                                     &instance);
    unit->m_levelInstance = instance != nullptr ? instance->GetHandle() : 0;
}

bool StreamUnit::WaitForLoad(StreamUnit* unit) {
    if (unit == nullptr || unit->GetState() == State_Loaded ||
        ((unit->m_unitFlags & UnitFlag_Initialised) != 0 && unit->GetState() != State_Loading)) {
        return true;
    }
    // The wait also ends when the file can never arrive (refused as broken data, its reads failed, or the
    // file system has had nothing outstanding for several passes while the unit still loads), when the
    // record went to another unit, and when the game stops: the caller looks at the unit's state.
    const uint32_t unitId = unit->m_unitId;
    uint32_t idlePasses = 0;
    while (unit->GetState() == State_Loading && unit->m_unitId == unitId) {
        FileSystem* top = GetMultiFileSystem();
        if (top == nullptr || !StreamLoadShellRunning() || HasLoadFailed(unit)) {
            break;
        }
        const bool busy = top->IsBusy() != 0;
        top->Update();
        if (busy) {
            top->Update();
        }
        ObjectZoneManager::Get()->ProcessRequests(false);
        StreamUnitFinishIfArrived(unit);
        if (unit->GetState() != State_Loading || HasLoadFailed(unit)) {
            break;
        }
        idlePasses = top->IsBusy() != 0 ? 0 : idlePasses + 1;
        if (idlePasses >= StreamLoadIdlePassLimit) {
            break;
        }
        StreamLoadResetTransientHeap();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (const StreamGameHooks& hooks = GetStreamGameHooks(); hooks.loadingFrame != nullptr) {
            hooks.loadingFrame();
        }
    }
    return true;
}

bool StreamPump() {
    FileSystem* top = GetMultiFileSystem();
    ObjectZoneManager::Get()->ProcessRequests(false);
    if (top == nullptr) {
        return true;
    }
    const bool idleBefore = top->IsBusy() == 0;
    top->Update();
    return idleBefore || top->IsBusy() == 0;
}

} // namespace qel
