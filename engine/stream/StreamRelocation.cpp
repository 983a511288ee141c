// The focus update with its re-placing of units, and the world relocation requests with their message.
#include "engine/stream/StreamRelocation.h"

#include "engine/core/net/NetBitStream.h"
#include "engine/instance/GameNotifier.h"
#include "engine/instance/Instance.h"
#include "engine/instance/WorldRelocationRecord.h"
#include "engine/stream/StreamSignalTable.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/UnitLevelData.h"
#include "engine/stream/WorldOriginShift.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace qel {

namespace {

RelocationServices& RelocationServicesRecord() {
    static RelocationServices services;
    return services;
}

StreamFocusSource& FocusSourceRecord() {
    static StreamFocusSource source;
    return source;
}

// The pending world relocation request.
struct WorldRelocationRequest {
    bool pending = false;
    uint32_t unitId = 0; // 0: the main unit
    bool explicitOffset = false;
    Vector3 offset;
    int32_t lastClientState = 0;
};

WorldRelocationRequest& RelocationRequest() {
    static WorldRelocationRequest request;
    return request;
}

bool RelocationSessionRunning() {
    const RelocationServices& s = RelocationServicesRecord();
    return s.isSessionRunning != nullptr && s.isSessionRunning();
}

bool RelocationIsHost() {
    const RelocationServices& s = RelocationServicesRecord();
    return s.isSessionHost != nullptr && s.isSessionHost();
}

// A client is a machine in a running session that does not host it.
bool RelocationIsClient() {
    return RelocationSessionRunning() && !RelocationIsHost();
}

// The world offset of the unit as the relocation takes it: zero for a unit without cell group (when the
// scene says which units have one).
Vector3 RelocationUnitOffset(const StreamUnit* unit) {
    const RelocationServices& s = RelocationServicesRecord();
    UnitCellGroupInfo cellGroup;
    if (s.getUnitCellGroup != nullptr && !s.getUnitCellGroup(unit, &cellGroup)) {
        return Vector3{};
    }
    return StreamUnit::GetOffset(unit);
}

bool RelocationContains(const std::vector<uint32_t>& list, uint32_t unitId) {
    for (const uint32_t id : list) {
        if (id == unitId) {
            return true;
        }
    }
    return false;
}

struct DeferredLoad {
    uint32_t targetId;
    uint32_t slot;
    uint32_t focusUnitId;
};

} // namespace

bool IsRelocationOffsetZero(const Vector3& offset) {
    return std::fabs(offset.x) < RelocationZeroOffset && std::fabs(offset.y) < RelocationZeroOffset &&
           std::fabs(offset.z) < RelocationZeroOffset;
}

void SetRelocationServices(const RelocationServices& services) {
    RelocationServicesRecord() = services;
}

const RelocationServices& GetRelocationServices() {
    return RelocationServicesRecord();
}

void SetStreamFocusSource(const StreamFocusSource& source) {
    FocusSourceRecord() = source;
}

const StreamFocusSource& GetStreamFocusSource() {
    return FocusSourceRecord();
}

void StreamReplaceAgainstMain() {
    const RelocationServices& s = RelocationServicesRecord();
    StreamUnit* main = GetMainUnitID() >= 0 ? StreamUnit::FindLoaded(uint32_t(GetMainUnitID())) : nullptr;
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        StreamUnit* unit = StreamUnit::GetUnit(i);
        const UnitLevelData* level = unit->GetLevelData();
        if (unit->GetState() != StreamUnit::State_Loaded || level == nullptr ||
            (level->flags & UnitLevelFlag_FollowsMainUnit) == 0) {
            continue;
        }
        Vector3 offset;
        StreamUnit::OffsetToMain(&offset, unit, main);
        if (IsRelocationOffsetZero(offset)) {
            continue;
        }
        if (s.recreateUnitCellGroup != nullptr) {
            s.recreateUnitCellGroup(unit);
        }
        StreamUnit::HookSignals(unit, main);
        if (s.refreshUnitScene != nullptr) {
            s.refreshUnitScene(unit);
        }
        Instance* levelInstance = s.getLevelInstance != nullptr ? s.getLevelInstance(unit) : nullptr;
        if (levelInstance != nullptr) {
            Instance::RelocateDependents(levelInstance, offset);
            if (s.shiftOwnedPlacements != nullptr) {
                s.shiftOwnedPlacements(levelInstance, offset);
            }
        }
    }
}

void StreamFocusUpdate() {
    const StreamFocusSource& focus = FocusSourceRecord();
    const RelocationServices& s = RelocationServicesRecord();
    const uint32_t focusCount = focus.getFocusCount != nullptr ? focus.getFocusCount() : 0;
    std::vector<StreamFocusRecord> records;
    bool anyChanged = false;
    for (uint32_t i = 0; i < focusCount && focus.getFocus != nullptr; ++i) {
        StreamFocusRecord record;
        if (focus.getFocus(i, &record)) {
            records.push_back(record);
            anyChanged = anyChanged || record.changed;
        }
    }
    if (!anyChanged) {
        return;
    }

    StreamUnit* main = GetMainUnitID() >= 0 ? StreamUnit::FindLoaded(uint32_t(GetMainUnitID())) : nullptr;
    if (main != nullptr) {
        SetMainUnit(int32_t(main->GetUnitID()), main->GetName()); // the level name follows the main unit
    }
    if (focus.isRelocationPending != nullptr && focus.isRelocationPending()) {
        if (focus.clearRelocationPending != nullptr) {
            focus.clearRelocationPending();
        }
        if (s.raiseUnitTransition != nullptr && main != nullptr) {
            s.raiseUnitTransition(main->GetUnitID(), UnitTransition_MainUnitChanged);
        }
        StreamReplaceAgainstMain();
        if (IGameNotifier* notifier = GetGameNotifier()) {
            notifier->OnWorldAboutToRelocate(Vector3{});
        }
        if (s.addCameraUnitOffset != nullptr && main != nullptr) {
            s.addCameraUnitOffset(main->GetUnitID(), Vector3{});
        }
        WorldRelocationRecord::GetOrCreate();
        if (s.refreshAnimationWorld != nullptr) {
            s.refreshAnimationWorld();
        }
    }

    const uint32_t generation = AdvanceStreamGeneration();
    std::vector<uint32_t> keep;
    std::vector<DeferredLoad> deferred;
    auto keepUnit = [&](StreamUnit* unit) {
        if (unit != nullptr && unit->IsInUse()) {
            unit->SetGenerationStamp(generation);
        }
    };
    for (const StreamFocusRecord& record : records) {
        StreamUnit* unit = StreamUnit::FindByID(record.unitId, false);
        if (unit == nullptr || !unit->IsInUse()) {
            continue;
        }
        keepUnit(unit);
        keep.push_back(unit->GetUnitID());
        if (focus.processUnit != nullptr) {
            focus.processUnit(unit, 2);
        }
        const StreamUnitLinkList* slots = StreamUnit::GetSignalSlots(unit);
        for (uint32_t i = 0; slots != nullptr && i < slots->count; ++i) {
            const StreamUnitLink& link = slots->links[i];
            StreamUnit* target = link.targetUnitId != 0 ? StreamUnit::FindByID(link.targetUnitId, false) : nullptr;
            const bool dumpQueued = focus.isDumpQueued != nullptr && focus.isDumpQueued(link.targetUnitId);
            if (target == nullptr || !target->IsInUse() || dumpQueued) {
                if (link.entry != nullptr && (link.entry->flags & UnitSignalFlag_LoadTarget) != 0) {
                    deferred.push_back({link.targetUnitId, i, unit->GetUnitID()});
                } else if (focus.findForLink != nullptr) {
                    focus.findForLink(link.targetName, i, unit);
                }
            }
            keepUnit(StreamUnit::FindByID(link.targetUnitId, false));
            if (link.targetUnitId != 0) {
                keep.push_back(link.targetUnitId);
            }
        }
        const uint32_t neighbours = focus.getNeighbourCount != nullptr ? focus.getNeighbourCount(unit) : 0;
        for (uint32_t i = 0; i < neighbours && focus.getNeighbour != nullptr; ++i) {
            const uint32_t neighbourId = focus.getNeighbour(unit, i);
            StreamUnit* neighbour = StreamUnit::FindByID(neighbourId, false);
            if (neighbour != nullptr && neighbour->IsInUse()) {
                keepUnit(neighbour);
                keep.push_back(neighbourId);
            }
        }
        if (record.changed) {
            unit->SetUnitFlags(uint16_t(unit->GetUnitFlags() | StreamUnit::UnitFlag_Focus));
        }
    }

    if (!records.empty()) {
        if (focus.runKeepPass != nullptr) {
            focus.runKeepPass();
        }
        // Queued loads the focus no longer wants become queued dumps, in queue order; the IDs are read
        // first, as turning one into a dump changes the queue.
        std::vector<uint32_t> queued;
        const uint32_t queuedCount = focus.getQueuedLoadCount != nullptr ? focus.getQueuedLoadCount() : 0;
        for (uint32_t i = 0; i < queuedCount && focus.getQueuedLoad != nullptr; ++i) {
            queued.push_back(focus.getQueuedLoad(i));
        }
        for (const uint32_t unitId : queued) {
            if (!RelocationContains(keep, unitId) && focus.queueDump != nullptr) {
                focus.queueDump(unitId, true);
            }
        }
    }
    for (const DeferredLoad& load : deferred) {
        if (focus.queueLoad != nullptr) {
            focus.queueLoad(load.targetId, load.slot, load.focusUnitId);
        }
    }
}

void StreamRequestWorldRelocation(uint32_t unitId) {
    if (RelocationIsClient()) {
        return;
    }
    WorldRelocationRequest& request = RelocationRequest();
    request.pending = true;
    request.unitId = unitId;
}

bool IsWorldRelocationPending() {
    return RelocationRequest().pending;
}

void ResetWorldRelocation() {
    RelocationRequest() = WorldRelocationRequest{};
}

void StreamUpdateWorldRelocation() {
    WorldRelocationRequest& request = RelocationRequest();
    if (!request.pending) {
        return;
    }
    request.pending = false;
    const RelocationServices& s = RelocationServicesRecord();
    const bool host = RelocationIsHost();
    const bool client = RelocationIsClient();
    Vector3 offset;
    if (!client) {
        uint32_t unitId = request.unitId;
        request.unitId = 0;
        if (unitId == 0) {
            unitId = GetMainUnitID() >= 0 ? uint32_t(GetMainUnitID()) : 0;
        }
        const StreamUnit* unit = unitId != 0 ? StreamUnit::FindLoaded(unitId) : nullptr;
        if (unit == nullptr) {
            return; // a relocation around a unit that is not loaded does nothing
        }
        offset = -RelocationUnitOffset(unit);
        const int32_t clientState = s.getClientState != nullptr ? s.getClientState() : 0;
        if (clientState != request.lastClientState) {
            request.lastClientState = clientState;
            Vector3 position;
            if (s.getLocalPlayerPosition != nullptr && s.getLocalPlayerPosition(&position)) {
                offset = -position;
            } else if (s.getPlayersAveragePosition != nullptr && s.getPlayersAveragePosition(&position)) {
                offset = -position;
            }
        }
    }
    if (request.explicitOffset) {
        offset = request.offset;
        request.explicitOffset = false;
        request.offset = Vector3{};
    }
    offset.w = 0.0f;
    if (host) {
        ShiftWorldOriginReplicated(offset);
    } else {
        ShiftWorldOrigin(offset);
    }
}

bool RPC_RelocateWorld(uint64_t sender, NetBitStream& parameters, bool generatedLocally) {
    const RelocationServices& s = RelocationServicesRecord();
    const uint64_t hostId = s.getSessionHostId != nullptr ? s.getSessionHostId() : 0;
    // Only the host moves a client's world: a call from anyone else, or one this machine sent itself
    // (the host applied its offset already), is ignored.
    if (generatedLocally || !RelocationSessionRunning() || RelocationIsHost() || hostId == 0 || sender != hostId) {
        return false;
    }
    Vector3 offset;
    if (!ReadRelocateWorld(parameters, &offset)) {
        return false;
    }
    WorldRelocationRequest& request = RelocationRequest();
    request.offset = offset;
    request.explicitOffset = true;
    request.pending = true;
    return true;
}

} // namespace qel
