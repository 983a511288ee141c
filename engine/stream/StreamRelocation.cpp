// The focus update with its re-placing of units, and the world relocation requests with their message.
#include "engine/stream/StreamRelocation.h"

#include "engine/core/net/NetBitStream.h"
#include "engine/core/string/TextUtil.h"
#include "engine/instance/GameNotifier.h"
#include "engine/instance/Instance.h"
#include "engine/instance/WorldRelocationRecord.h"
#include "engine/stream/StreamSignalTable.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/StreamUnitInternal.h"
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
        if (Instance* levelInstance = unit->GetLevelInstance()) {
            Instance::RelocateDependents(levelInstance, offset);
            if (s.shiftOwnedPlacements != nullptr) {
                s.shiftOwnedPlacements(levelInstance, offset);
            }
        }
    }
}

void StreamFocusUpdate() {
    const RelocationServices& s = RelocationServicesRecord();
    const uint32_t focusCount = GetStreamFocusCount();
    bool anyChanged = false;
    for (uint32_t i = 0; i < focusCount; ++i) {
        const StreamFocus* focus = GetStreamFocus(i);
        anyChanged = anyChanged || (focus != nullptr && focus->changed != 0);
    }
    if (!anyChanged) {
        return;
    }

    StreamUnit* main = GetMainUnitID() >= 0 ? StreamUnit::FindLoaded(uint32_t(GetMainUnitID())) : nullptr;
    if (main != nullptr) {
        // The level name follows the main unit that the focus chose.
        SafeCopy(StreamUnits().levelName, main->GetName(), StreamUnit::NameSize);
    }
    if (IsStreamRelocationPending()) {
        SetStreamRelocationPending(false);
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
    auto stamp = [generation](uint32_t unitId) {
        StreamUnit* unit = unitId != 0 ? StreamUnit::FindByID(unitId, false) : nullptr;
        if (unit != nullptr && unit->IsInUse()) {
            unit->SetGenerationStamp(generation);
        }
    };
    for (uint32_t f = 0; f < focusCount; ++f) {
        const StreamFocus* focus = GetStreamFocus(f);
        StreamUnit* unit = focus != nullptr ? StreamUnit::FindByID(focus->unitId, false) : nullptr;
        if (unit == nullptr || !unit->IsInUse()) {
            continue;
        }
        stamp(unit->GetUnitID());
        keep.push_back(unit->GetUnitID());
        if (s.processFocusUnit != nullptr) {
            s.processFocusUnit(unit, 2);
        }
        const StreamUnitLinkList* slots = StreamUnit::GetSignalSlots(unit);
        for (uint32_t i = 0; slots != nullptr && i < slots->count; ++i) {
            const StreamUnitLink& link = slots->links[i];
            const StreamUnit* target = link.targetUnitId != 0 ? StreamUnit::FindByID(link.targetUnitId, false) : nullptr;
            const bool resident = target != nullptr && target->IsInUse() && !target->IsDumpQueued();
            if (!resident) {
                // A target loaded with its holder is requested once this pass is over; any other is hooked
                // up when it is resident under another record.
                if (link.entry != nullptr && (link.entry->flags & UnitSignalFlag_LoadTarget) != 0) {
                    deferred.push_back({link.targetUnitId, i, unit->GetUnitID()});
                } else {
                    StreamUnit::FindForLink(link.targetName, link.entry, unit);
                }
            }
            stamp(link.targetUnitId);
            if (link.targetUnitId != 0) {
                keep.push_back(link.targetUnitId);
            }
        }
        const UnitLevelData* level = unit->GetLevelData();
        for (uint32_t i = 0; level != nullptr && level->neighbours != nullptr && i < level->neighbourCount; ++i) {
            const uint32_t neighbourId = level->neighbours[i];
            const StreamUnit* neighbour = StreamUnit::FindByID(neighbourId, false);
            if (neighbour != nullptr && neighbour->IsInUse()) {
                stamp(neighbourId);
                keep.push_back(neighbourId);
            }
        }
        if (focus->changed != 0) {
            unit->SetUnitFlags(uint16_t(unit->GetUnitFlags() | StreamUnit::UnitFlag_Focus));
        }
    }

    if (focusCount != 0) {
        StreamKeepPass();
        // Queued loads the focus no longer wants become queued dumps, in queue order; the IDs are read
        // first, as queueing a dump changes the queue.
        std::vector<uint32_t> queued;
        for (uint32_t i = 0; i < GetStreamRequestCount(); ++i) {
            const StreamRequest* request = GetStreamRequest(i);
            if (request != nullptr && request->kind == StreamRequest::Kind_Load) {
                queued.push_back(request->unitId);
            }
        }
        for (const uint32_t unitId : queued) {
            if (!RelocationContains(keep, unitId)) {
                StreamQueueDump(unitId, true);
            }
        }
    }
    for (const DeferredLoad& load : deferred) {
        StreamQueueLoad(load.targetId, uint16_t(load.slot), load.focusUnitId);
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
