// A unit's dump (begin, the level children, end), the request queue of dumps and loads, the keep pass,
// the load groups and the birth refusal for a unit being dumped.
#include "engine/core/LogChannel.h"
#include "engine/core/string/TextUtil.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/script/ScriptObject.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/StreamLevelLoad.h"
#include "engine/stream/StreamSignalTable.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/StreamUnitInternal.h"
#include "engine/stream/WorldScene.h"

#include <algorithm>
#include <string>

namespace qel {

namespace {

// The record of the unit that is loading or loaded (16-bit compare), or null.
StreamUnit* StreamDumpFindResident(uint32_t unitId) {
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        StreamUnit* unit = StreamUnit::GetUnit(i);
        if (unit->IsInUse() && (unit->GetUnitID() & 0xFFFF) == (unitId & 0xFFFF)) {
            return unit;
        }
    }
    return nullptr;
}

bool StreamDumpIsFocusUnit(uint32_t unitId) {
    StreamUnitGlobals& globals = StreamUnits();
    for (uint32_t i = 0; i < globals.focusCount; ++i) {
        if ((globals.focuses[i].unitId & 0xFFFF) == (unitId & 0xFFFF)) {
            return true;
        }
    }
    return false;
}

// Appends a request; false when the queue is full.
bool StreamDumpAppend(const StreamRequest& request) {
    StreamUnitGlobals& globals = StreamUnits();
    if (globals.requestCount >= StreamRequestCapacity) {
        return false;
    }
    globals.requests[globals.requestCount++] = request;
    return true;
}

void StreamDumpKill(uint64_t handle, bool argument) {
    Instance* instance = Instance::FromHandle(handle);
    if (instance == nullptr) {
        return;
    }
    if (argument) {
        instance->KillObject();
    } else {
        instance->Kill();
    }
}

} // namespace

void StreamUnitReleaseScriptObject(StreamUnit* unit) {
    ScriptObject*& object = StreamUnitAccess::Script(unit);
    if (object == nullptr) {
        return;
    }
    object->Stop();
    object->SetNativeLink(nullptr);
    GetGarbageCollector().RemoveRoot(object);
    object = nullptr;
}

bool StreamUnit::DumpBegin(StreamUnit* unit) {
    if (unit == nullptr) {
        return false;
    }
    DebugPrintf("STREAM_DumpUnitBegin %s", unit->m_name);
    StreamUnitReleaseScriptObject(unit);
    if (unit->GetState() == State_Loading) {
        // The load is cancelled: releasing the file's reference ends its request.
        ResolveEntry::Release(&unit->m_resource);
        unit->m_resource = nullptr;
        StreamUnitSetState(unit, State_Free);
        unit->m_unitFlags = 0;
        unit->m_hidden = 0;
        return false;
    }
    StreamUnitGlobals& globals = StreamUnits();
    if ((StreamUnitLevelFlags(unit) & UnitLevelFlag_Snow) != 0) {
        globals.snowUnits = globals.snowUnits > 0 ? globals.snowUnits - 1 : 0;
    }
    PlacementManager::Get().RemoveUnitPlacements(unit->m_unitId);
    return true;
}

void StreamUnit::KillLevelChildren(StreamUnit* unit, bool argument) {
    const Instance* level = unit != nullptr ? unit->GetLevelInstance() : nullptr;
    if (level == nullptr) {
        return;
    }
    // Copies: a kill may change the lists.
    std::vector<uint64_t> handles;
    for (const uint64_t handle : level->m_spawned) {
        handles.push_back(handle);
    }
    for (const uint64_t handle : level->m_secondArray) {
        handles.push_back(handle);
    }
    for (const uint64_t handle : handles) {
        StreamDumpKill(handle, argument);
    }
}

void StreamUnit::ReleaseLevel(StreamUnit* unit) {
    if (unit == nullptr) {
        return;
    }
    if (Instance* level = unit->GetLevelInstance()) {
        level->KillImmediately();
    }
    unit->m_levelInstance = 0;
    unit->m_levelPlacement.zoneId = 0;
    unit->m_zone = nullptr;
}

void StreamUnit::DumpEnd(StreamUnit* unit, bool /*argument*/) {
    if (unit == nullptr) {
        return;
    }
    StreamUnitSetState(unit, State_Dumping);
    ReleaseLevel(unit);
    // The scene's side: the camera unit forgotten when it is this unit, the cell group destroyed.
    ReleaseUnitCellGroup(unit);
    DebugPrintf("STREAM_DumpUnitEnd %s", unit->m_name);
}

bool StreamUnit::Dump(StreamUnit* unit, bool argument) {
    if (unit == nullptr || !unit->IsInUse() || !DumpBegin(unit)) {
        return false;
    }
    KillLevelChildren(unit, argument);
    Instance::ProcessRemovalQueues(false, false);
    DumpEnd(unit, argument);
    return true;
}

void StreamUnitFree(StreamUnit* unit) {
    if (StreamSignalTable* signals = GetStreamSignalTable()) {
        signals->RemoveUnit(unit->GetUnitID());
    }
    StreamUnit::UnpinZoneResources(unit);
    StreamUnit::Reset(unit);
}

void StreamDumpAllExcept(uint32_t keepId, bool argument) {
    StreamUnitGlobals& globals = StreamUnits();
    globals.previousMainUnitId = globals.mainUnitId;
    globals.mainUnitId = -1;
    globals.relocationPending = false;
    globals.focusCount = 0;
    StreamProcessQueue(true, false);
    for (StreamUnit& unit : globals.units) {
        if (unit.IsInUse() && unit.GetUnitID() != keepId) {
            StreamUnit::Dump(&unit, argument);
        }
    }
}

void StreamFreeDumpedUnits() {
    for (StreamUnit& unit : StreamUnits().units) {
        if (unit.GetState() == StreamUnit::State_Dumping) {
            StreamUnitFree(&unit);
        }
    }
}

void StreamQueueDump(uint32_t unitId, bool argument) {
    StreamUnitGlobals& globals = StreamUnits();
    if (globals.requestCount >= StreamRequestCapacity || StreamDumpIsFocusUnit(unitId)) {
        return;
    }
    for (StreamUnit& unit : globals.units) {
        if (unit.GetState() != StreamUnit::State_Free && (unit.GetUnitID() & 0xFFFF) == (unitId & 0xFFFF)) {
            StreamUnitAccess::DumpQueued(&unit) = 1;
        }
    }
    bool dumpQueued = false;
    bool loadCancelled = false;
    for (uint32_t i = 0; i < globals.requestCount; ++i) {
        StreamRequest& request = globals.requests[i];
        if (request.kind == StreamRequest::Kind_Load && request.unitId == uint16_t(unitId)) {
            request.kind = StreamRequest::Kind_Done;
            loadCancelled = true;
        } else if (request.kind == StreamRequest::Kind_Dump && request.unitId == uint16_t(unitId)) {
            dumpQueued = true;
        } else if (request.kind == StreamRequest::Kind_Load && request.sourceUnitId == uint16_t(unitId)) {
            request.kind = StreamRequest::Kind_Done;
        }
    }
    StreamCompactQueue();
    if (dumpQueued || loadCancelled) {
        return; // a load that never ran needs no dump
    }
    if (StreamDumpFindResident(unitId) != nullptr) {
        StreamRequest request;
        request.kind = StreamRequest::Kind_Dump;
        request.unitId = uint16_t(unitId);
        request.argument = argument ? 1 : 0;
        StreamDumpAppend(request);
    }
}

void StreamQueueLoad(uint32_t unitId, uint16_t signalIndex, uint32_t sourceUnitId) {
    StreamUnitGlobals& globals = StreamUnits();
    if (globals.requestCount >= StreamRequestCapacity) {
        return;
    }
    bool dumpRunning = false;
    bool loadQueued = false;
    for (uint32_t i = 0; i < globals.requestCount; ++i) {
        StreamRequest& request = globals.requests[i];
        if (request.unitId != uint16_t(unitId)) {
            continue;
        }
        if (request.kind == StreamRequest::Kind_Dump) {
            if (request.started != 0) {
                dumpRunning = true;
            } else {
                request.kind = StreamRequest::Kind_Done;
            }
        } else if (request.kind == StreamRequest::Kind_Load) {
            loadQueued = true;
        }
    }
    StreamCompactQueue();
    if (loadQueued) {
        return;
    }
    if (!dumpRunning && StreamDumpFindResident(unitId) != nullptr) {
        return; // the unit stays: nothing to load
    }
    StreamRequest request;
    request.kind = StreamRequest::Kind_Load;
    request.unitId = uint16_t(unitId);
    request.sourceUnitId = uint16_t(sourceUnitId);
    request.signalIndex = signalIndex;
    StreamDumpAppend(request);
}

void StreamQueueLoadByName(uint32_t unitId) {
    StreamQueueLoad(unitId, 0, 0);
}

uint32_t StreamCompactQueue() {
    StreamUnitGlobals& globals = StreamUnits();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < globals.requestCount; ++i) {
        if (globals.requests[i].kind != StreamRequest::Kind_Done) {
            globals.requests[kept++] = globals.requests[i];
        }
    }
    globals.requestCount = kept;
    return kept;
}

uint32_t GetStreamRequestCount() {
    return StreamUnits().requestCount;
}

const StreamRequest* GetStreamRequest(uint32_t index) {
    return index < StreamUnits().requestCount ? &StreamUnits().requests[index] : nullptr;
}

namespace {

// Works the first dump request; false when it must wait (its instances are still being removed).
bool StreamProcessDump(StreamRequest& request, bool wait) {
    StreamUnit* unit = StreamDumpFindResident(request.unitId);
    if (unit == nullptr) {
        request.kind = StreamRequest::Kind_Done;
        return true;
    }
    if (request.started == 0) {
        request.started = 1;
        if (!StreamUnit::DumpBegin(unit)) {
            request.kind = StreamRequest::Kind_Done;
            return true;
        }
    }
    StreamUnit::KillLevelChildren(unit, request.argument != 0);
    Instance::ProcessRemovalQueues(!wait, false);
    if (!InstanceRemovalQueue::GetMain().IsEmpty() || !InstanceRemovalQueue::GetObject().IsEmpty()) {
        return false; // the rest of the unit's instances go with the next call
    }
    StreamUnit::DumpEnd(unit, request.argument != 0);
    StreamUnitFree(unit);
    request.kind = StreamRequest::Kind_Done;
    return true;
}

// Works the first load request; false when it must wait for an earlier copy of the unit's file to go.
bool StreamProcessLoad(StreamRequest& request, bool wait) {
    StreamUnit* resident = StreamDumpFindResident(request.unitId);
    if (resident != nullptr && !resident->IsDumpQueued()) {
        request.kind = StreamRequest::Kind_Done;
        return true;
    }
    const char* name = ObjectZoneManager::Get()->GetZoneName(request.unitId);
    if (name == nullptr || name[0] == '\0') {
        request.kind = StreamRequest::Kind_Done;
        return true;
    }
    const std::string path = ObjectList::DataPath(name);
    if (ResolveEntry* previous = ResolveEntry::Find(path.c_str());
        previous != nullptr && ResolveEntry::GetLoadingReceiver(previous) != nullptr) {
        if (!wait) {
            return false;
        }
        ObjectZoneManager::Get()->ProcessRequests(false);
    }
    if (request.sourceUnitId == 0) {
        StreamRequestByName(name);
    } else if (StreamUnit* source = StreamUnit::FindLoaded(request.sourceUnitId);
               source != nullptr && source->GetLevelData() != nullptr &&
               request.signalIndex < source->GetLevelData()->signalCount) {
        StreamLoadLevel(name, &source->GetLevelData()->signals[request.signalIndex], source, wait);
    }
    request.kind = StreamRequest::Kind_Done;
    return true;
}

} // namespace

void StreamProcessQueue(bool wait, bool dropLoads) {
    StreamUnitGlobals& globals = StreamUnits();
    if (dropLoads) {
        for (uint32_t i = 0; i < globals.requestCount; ++i) {
            if (globals.requests[i].kind == StreamRequest::Kind_Load) {
                globals.requests[i].kind = StreamRequest::Kind_Done;
            }
        }
        StreamCompactQueue();
    }
    while (globals.requestCount > 0) {
        StreamRequest& first = globals.requests[0];
        bool done = true;
        if (first.kind == StreamRequest::Kind_Dump) {
            done = StreamProcessDump(first, wait);
        } else if (first.kind == StreamRequest::Kind_Load) {
            done = StreamProcessLoad(first, wait);
        } else {
            first.kind = StreamRequest::Kind_Done;
        }
        if (!done) {
            return; // resumed with the same first request on the next call
        }
        StreamCompactQueue();
    }
}

void StreamKeepPass() {
    StreamUnitGlobals& globals = StreamUnits();
    for (uint32_t i = StreamUnit::UnitCount; i-- > 0;) {
        StreamUnit& unit = globals.units[i];
        if (!unit.IsInUse() || unit.GetGenerationStamp() == globals.generation ||
            (unit.GetUnitFlags() & StreamUnit::UnitFlag_Detached) != 0) {
            continue;
        }
        StreamQueueDump(unit.GetUnitID(), true);
    }
}

void StreamAddLoadGroup(const std::vector<uint16_t>& unitIds) {
    StreamUnits().loadGroups.push_back(unitIds);
}

void StreamClearLoadGroups() {
    StreamUnits().loadGroups.clear();
}

uint32_t GetStreamLoadGroupCount() {
    return uint32_t(StreamUnits().loadGroups.size());
}

void StreamAdvanceLoadGroups(uint32_t unitId) {
    std::vector<std::vector<uint16_t>>& groups = StreamUnits().loadGroups;
    for (size_t g = 0; g < groups.size();) {
        std::vector<uint16_t>& group = groups[g];
        const auto found = std::find(group.begin(), group.end(), uint16_t(unitId));
        if (found != group.end()) {
            group.erase(found);
            for (const uint16_t next : group) {
                if (StreamUnit::FindLoaded(next) == nullptr) {
                    StreamQueueLoadByName(next);
                }
            }
        }
        if (group.empty()) {
            groups.erase(groups.begin() + ptrdiff_t(g));
        } else {
            ++g;
        }
    }
}

bool StreamIsUnitBeingDumped(uint32_t unitId) {
    const StreamUnitGlobals& globals = StreamUnits();
    return globals.requestCount > 0 && globals.requests[0].kind == StreamRequest::Kind_Dump &&
           globals.requests[0].started != 0 && globals.requests[0].unitId == uint16_t(unitId);
}

bool StreamMayBirthInUnit(uint32_t unitId) {
    return !StreamIsUnitBeingDumped(unitId);
}

bool StreamIsLoadQueued(uint32_t unitId) {
    const StreamUnitGlobals& globals = StreamUnits();
    for (uint32_t i = 0; i < globals.requestCount; ++i) {
        if (globals.requests[i].kind == StreamRequest::Kind_Load &&
            globals.requests[i].unitId == uint16_t(unitId)) {
            return true;
        }
    }
    return false;
}

bool StreamIsFileSystemBusy() {
    FileSystem* top = GetMultiFileSystem();
    return top != nullptr && top->IsBusy() != 0;
}

void InstallStreamBirthCheck() {
    InstanceBirthServices services = GetInstanceBirthServices();
    services.isUnitQueuedForUnload = [](int32_t unit) { return !StreamMayBirthInUnit(uint32_t(unit)); };
    SetInstanceBirthServices(services);
}

} // namespace qel
