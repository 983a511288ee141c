// Stream units' signals: the hook-up of a unit that finished loading to its partner (or the focus units, or
// the main unit) with the links of the joined signals' portals, the offsets that make two joined signals
// coincide, and the crossing tests that move instances between units.
#include "engine/collide/SegmentTriangle.h"
#include "engine/core/LogChannel.h"
#include "engine/core/PlatformLog.h"
#include "engine/core/string/TextUtil.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/object/ObjectZone.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamSignalLinks.h"
#include "engine/stream/StreamSignalTable.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/UnitLevelData.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace qel {

namespace {

// Offsets whose every component is below 2^-16 in magnitude count as zero.
constexpr float SignalOffsetEpsilon = 1.0f / 65536.0f;
// The eye height an instance's crossing test is raised by.
constexpr float SignalCrossingEyeHeight = 60.0f;
// Passes in a row with nothing outstanding in the file system after which a crossing's wait for a unit that
// never became resident ends (the level load's wait ends the same way).
constexpr uint32_t SignalCrossingIdlePassLimit = 10;

bool SignalOffsetIsZero(const Vector3& offset) {
    return std::fabs(offset.x) < SignalOffsetEpsilon && std::fabs(offset.y) < SignalOffsetEpsilon &&
           std::fabs(offset.z) < SignalOffsetEpsilon;
}

bool SignalUnitIsDetached(const StreamUnit* unit) {
    return (unit->GetUnitFlags() & StreamUnit::UnitFlag_Detached) != 0;
}

const StreamUnitLinkList* SignalSlots(const StreamUnit* unit) {
    const StreamSignalTable* table = GetStreamSignalTable();
    return table != nullptr && unit != nullptr ? table->FindUnitSlots(unit->GetUnitID()) : nullptr;
}

StreamSignal* SignalObject(uint64_t signalId) {
    const StreamSignalTable* table = GetStreamSignalTable();
    return table != nullptr ? table->FindSignal(signalId) : nullptr;
}

// The first slot of the list whose own signal is the ID; -1 when none is.
int32_t SignalFindSlot(const StreamUnitLinkList* slots, uint64_t ownSignalId) {
    for (uint32_t i = 0; slots != nullptr && i < slots->count; ++i) {
        if (slots->links[i].ownSignalId == ownSignalId) {
            return int32_t(i);
        }
    }
    return -1;
}

Instance* SignalLiveParent(const Instance* instance) {
    return instance->m_hierarchy != nullptr ? Instance::FromHandle(instance->m_hierarchy->GetParent())
                                            : nullptr;
}

// An instance's own unit field is where its unit lives while it has no stream component.
void SignalMoveInstance(Instance* instance, uint32_t unitId) {
    instance->m_streamUnitId = uint16_t(unitId);
}

// Kills the instance and, in turn, each instance it is attached to.
void SignalRemoveInstance(Instance* instance) {
    for (uint32_t steps = 0; instance != nullptr && steps < 64; ++steps) {
        Instance* parent = SignalLiveParent(instance);
        instance->Kill(false);
        instance = parent;
    }
}

// Pumps the streaming until a unit of that name is resident, then waits for it to load. Ends, answering
// null, when no such unit can become resident: the file system has had nothing outstanding for a number of
// passes with no unit of that name (its file is missing, so nobody could request it), its file was refused
// or could not be read (the unit's wait ends on that), or the shell stopped.
StreamUnit* SignalWaitForResident(const char* name) {
    uint32_t idlePasses = 0;
    StreamUnit* unit = StreamUnit::FindByName(name);
    while (unit == nullptr) {
        const bool idle = StreamPump();
        const StreamGameHooks& hooks = GetStreamGameHooks();
        if (hooks.isShellRunning != nullptr && !hooks.isShellRunning()) {
            return nullptr;
        }
        unit = StreamUnit::FindByName(name);
        idlePasses = idle ? idlePasses + 1 : 0;
        if (unit == nullptr && idlePasses >= SignalCrossingIdlePassLimit) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    StreamUnit::WaitForLoad(unit);
    return unit->GetState() == StreamUnit::State_Loaded ? unit : nullptr;
}

} // namespace

const StreamUnitLinkList* StreamUnit::GetSignalSlots(const StreamUnit* unit) {
    return SignalSlots(unit);
}

void StreamUnit::SignalOffset(Vector3* out, const StreamUnit* partner, const StreamSignal* partnerSignal,
                              const StreamUnit* unit, const StreamSignal* unitSignal) {
    *out = (partnerSignal->position - unitSignal->position) + (GetOffset(partner) - GetOffset(unit));
    out->w = 0.0f;
}

void StreamUnit::OffsetToMain(Vector3* out, const StreamUnit* unit, const StreamUnit* main) {
    *out = Vector3{};
    const StreamUnitLinkList* slots = SignalSlots(unit);
    if (main == nullptr || SignalUnitIsDetached(main)) {
        return;
    }
    for (uint32_t i = 0; slots != nullptr && i < slots->count; ++i) {
        const StreamUnitLink& slot = slots->links[i];
        if (slot.targetUnitId == 0 || FindLoaded(slot.targetUnitId) != main) {
            continue;
        }
        // The search ends at the first slot that leads to the main unit, whether its partner is found.
        const StreamUnitLinkList* mainSlots = SignalSlots(main);
        const int32_t found = SignalFindSlot(mainSlots, slot.targetSignalId);
        const StreamSignal* mainSignal =
            found >= 0 ? SignalObject(mainSlots->links[found].ownSignalId) : nullptr;
        const StreamSignal* unitSignal = SignalObject(slot.ownSignalId);
        if (mainSignal != nullptr && unitSignal != nullptr) {
            SignalOffset(out, main, mainSignal, unit, unitSignal);
        }
        return;
    }
}

void StreamUnit::HookSignals(StreamUnit* unit, StreamUnit* partner) {
    if (unit == nullptr || int32_t(unit->m_unitId) == GetMainUnitID()) {
        return;
    }
    if (partner != nullptr) {
        if (partner->m_unitId != unit->m_unitId) {
            HookSignalsTo(unit, partner);
        }
        return;
    }
    const uint32_t focusCount = GetStreamFocusCount();
    if (focusCount == 0) {
        if (StreamUnit* main = FindLoaded(uint32_t(GetMainUnitID()))) {
            HookSignalsTo(unit, main);
        }
        return;
    }
    for (uint32_t i = 0; i < focusCount; ++i) {
        const StreamFocus* focus = GetStreamFocus(i);
        if (StreamUnit* focusUnit = focus != nullptr ? FindLoaded(focus->unitId) : nullptr) {
            HookSignalsTo(unit, focusUnit);
        }
    }
}

void StreamUnit::HookSignalsTo(StreamUnit* unit, StreamUnit* partner) {
    if (unit == nullptr || SignalUnitIsDetached(unit)) {
        return;
    }
    bool relocated = false;
    const StreamUnitLinkList* slots = SignalSlots(unit);
    const bool partnerAttached = partner != nullptr && !SignalUnitIsDetached(partner);
    // This unit's signals that lead into the partner: the first joined pair moves this unit onto it.
    for (uint32_t i = 0; slots != nullptr && i < slots->count; ++i) {
        const StreamUnitLink& slot = slots->links[i];
        if (slot.targetUnitId == 0 || !partnerAttached || FindLoaded(slot.targetUnitId) != partner) {
            continue;
        }
        const StreamUnitLinkList* partnerSlots = SignalSlots(partner);
        const int32_t found = SignalFindSlot(partnerSlots, slot.targetSignalId);
        if (found < 0) {
            // The message names the signal sought in the partner first and the signal it is sought from last.
            ReportFatalError(
                "Can't find signal %llu in unit %s.\nUnit %s is trying to hook up to it at signal %llu\n",
                static_cast<unsigned long long>(slot.targetSignalId), partner->m_name, unit->m_name,
                static_cast<unsigned long long>(slot.ownSignalId));
            return;
        }
        const StreamSignal* partnerSignal = SignalObject(partnerSlots->links[found].ownSignalId);
        const StreamSignal* unitSignal = SignalObject(slot.ownSignalId);
        if (!relocated && partnerSignal != nullptr && unitSignal != nullptr) {
            Vector3 offset;
            SignalOffset(&offset, partner, partnerSignal, unit, unitSignal);
            Relocate(unit, offset);
            relocated = true;
        }
    }
    // Every other loaded unit's signals that lead into this unit: both sides are linked.
    for (uint32_t u = 0; u < UnitCount; ++u) {
        StreamUnit* other = GetUnit(u);
        if (other == unit || other->GetState() != State_Loaded || SignalUnitIsDetached(other)) {
            continue;
        }
        const StreamUnitLinkList* otherSlots = SignalSlots(other);
        for (uint32_t j = 0; otherSlots != nullptr && j < otherSlots->count; ++j) {
            const StreamUnitLink& otherSlot = otherSlots->links[j];
            if (otherSlot.targetUnitId != unit->m_unitId || otherSlot.targetSignalId == 0) {
                continue;
            }
            const int32_t found = SignalFindSlot(slots, otherSlot.targetSignalId);
            const StreamSignal* otherSignal = SignalObject(otherSlot.ownSignalId);
            if (found < 0) {
                ReportFatalError(
                    "Can't find signal with placement ID %llu in unit %s.\nUnit %s is trying to hook up "
                    "to it via its signal \"%s\" (placement id=%llu)\n",
                    static_cast<unsigned long long>(otherSlot.targetSignalId), unit->m_name, other->m_name,
                    otherSignal != nullptr ? otherSignal->GetName() : "unknown_signal",
                    static_cast<unsigned long long>(otherSlot.ownSignalId));
                return;
            }
            const StreamSignal* unitSignal = SignalObject(slots->links[found].ownSignalId);
            if (other == partner && !relocated && otherSignal != nullptr && unitSignal != nullptr) {
                Vector3 offset;
                SignalOffset(&offset, other, otherSignal, unit, unitSignal);
                if (!SignalOffsetIsZero(offset)) {
                    Relocate(unit, offset);
                    relocated = true;
                }
            }
            // The pair's scene sides open into each other.
            LinkSignal(unit, uint32_t(found), other);
            LinkSignal(other, j, unit);
        }
    }
    ResolvePendingLinks();
}

void StreamMarkSignalsTo(uint32_t unitId) {
    for (uint32_t u = 0; u < StreamUnit::UnitCount; ++u) {
        const StreamUnit* unit = StreamUnit::GetUnit(u);
        const StreamUnitLinkList* slots =
            unit->GetState() == StreamUnit::State_Loaded ? SignalSlots(unit) : nullptr;
        for (uint32_t i = 0; slots != nullptr && i < slots->count; ++i) {
            if (slots->links[i].targetUnitId == unitId && slots->links[i].entry != nullptr) {
                slots->links[i].entry->seen = 1;
            }
        }
    }
}

uint32_t FindCrossedSignals(StreamSignalHit* hits, const Vector3& start, const Vector3& end,
                            uint32_t unitId) {
    uint32_t count = 0;
    for (uint32_t u = 0; u < StreamUnit::UnitCount; ++u) {
        StreamUnit* unit = StreamUnit::GetUnit(u);
        if (unit->GetState() != StreamUnit::State_Loaded || (unitId != 0 && unit->GetUnitID() != unitId)) {
            continue;
        }
        const Vector3 offset = StreamUnit::GetOffset(unit);
        const StreamUnitLinkList* slots = SignalSlots(unit);
        for (uint32_t i = 0; slots != nullptr && i < slots->count; ++i) {
            StreamSignal* signal = SignalObject(slots->links[i].ownSignalId);
            if (signal == nullptr) {
                continue;
            }
            const Vector3 centre = signal->position + offset;
            const Vector3 side = signal->axisX * signal->GetHalfWidth();
            const Vector3 up = signal->axisZ * signal->GetHalfHeight();
            const Vector3 c0 = centre - side - up;
            const Vector3 c1 = centre - side + up;
            const Vector3 c2 = centre + side + up;
            const Vector3 c3 = centre + side - up;
            float fraction = 0.0f;
            if (SegmentTriangleTest(&fraction, start, end, c0, c1, c2) != 0 ||
                SegmentTriangleTest(&fraction, start, end, c0, c2, c3) != 0) {
                hits[count++] = {fraction, signal, unit};
                if (count == MaxCrossedSignals) {
                    return count;
                }
            }
        }
    }
    return count;
}

void StreamUnit::UpdateInstanceUnit(Instance* instance) {
    if (instance == nullptr) {
        return;
    }
    const Vector3& position = instance->m_position;
    const Vector3& previous = instance->m_prevPosition;
    if (position.x == previous.x && position.y == previous.y && position.z == previous.z) {
        return;
    }
    const bool player = (instance->m_flags & Instance::IF_PLAYER) != 0;
    const bool authority = (instance->m_flags & Instance::IF_AUTHORITY) != 0;
    Instance* parent = SignalLiveParent(instance);
    if (parent != nullptr && !player) {
        return;
    }
    const Vector3 eye{0.0f, 0.0f, SignalCrossingEyeHeight, 0.0f};
    const uint32_t ownUnit = Instance::GetStreamUnitId(instance);
    StreamSignalHit hits[MaxCrossedSignals];
    const uint32_t count = FindCrossedSignals(hits, previous + eye, position + eye, ownUnit);
    for (uint32_t h = 0; h < count; ++h) {
        const StreamSignal* signal = hits[h].signal;
        if (signal->slotIndex < 0) {
            continue;
        }
        const StreamUnitLinkList* slots = SignalSlots(hits[h].unit);
        if (slots == nullptr || uint32_t(signal->slotIndex) >= slots->count) {
            continue;
        }
        const StreamUnitLink& slot = slots->links[signal->slotIndex];
        const uint32_t destinationId = slot.targetUnitId;
        if (destinationId == Instance::GetStreamUnitId(instance)) {
            continue;
        }
        if (player && !authority) {
            continue;
        }
        if (parent != nullptr && (parent->m_flags & Instance::IF_PLAYER) != 0 &&
            (parent->m_flags & Instance::IF_AUTHORITY) == 0) {
            continue;
        }
        if (StreamUnit* destination = FindLoaded(destinationId)) {
            SignalMoveInstance(instance, destination->GetUnitID());
            continue;
        }
        if (!player) {
            const ObjectZone* zone = instance->GetObjectZone();
            DebugPrintf("removing instance %s\n", zone != nullptr ? zone->GetName() : "");
            SignalRemoveInstance(instance);
            return;
        }
        if ((signal->GetFlags() & StreamSignalFlag_CrossingRuleMask) == 0x10) {
            continue;
        }
        // A player crossing into a unit that is not resident waits while the streaming is pumped. A unit
        // that cannot become resident (its file missing or refused) ends the wait; the player stays where
        // it is.
        if (StreamUnit* destination = SignalWaitForResident(slot.targetName)) {
            SignalMoveInstance(instance, destination->GetUnitID());
        }
    }
}

} // namespace qel
