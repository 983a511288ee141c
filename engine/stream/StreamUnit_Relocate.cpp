// A stream unit's relocation: the unit, its cell group, its instances and every other system's records of
// the unit move by one offset.
#include "engine/instance/GameNotifier.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/stream/StreamRelocation.h"
#include "engine/stream/StreamUnit.h"

namespace qel {

namespace {

// A base height at or beyond this magnitude means that the level has none.
constexpr float RelocateNoBaseHeight = 16384000.0f;

void RelocateUnitRecords(void (*shift)(uint32_t unitId, const Vector3& offset), uint32_t unitId,
                         const Vector3& offset) {
    if (shift != nullptr) {
        shift(unitId, offset);
    }
}

// The cell group follows the unit. A cell group that is already placed has been placed around the level
// instance: it moves only by what it still lacks of the offset.
void RelocateCellGroup(StreamUnit* unit, const Vector3& offset) {
    const RelocationServices& s = GetRelocationServices();
    UnitCellGroupInfo cellGroup;
    if (s.getUnitCellGroup == nullptr || !s.getUnitCellGroup(unit, &cellGroup)) {
        return;
    }
    if (s.waitForScene != nullptr) {
        s.waitForScene();
    }
    Vector3 move = offset;
    if (cellGroup.ready) {
        Instance* level = unit->GetLevelInstance();
        if (level == nullptr) {
            return;
        }
        Vector3 placed = cellGroup.translation - level->m_position;
        placed.w = 0.0f;
        if (placed.x == offset.x && placed.y == offset.y && placed.z == offset.z) {
            return;
        }
        if (s.setCellGroupMovedFlag != nullptr) {
            s.setCellGroupMovedFlag();
        }
        move = offset - placed;
    }
    move.w = 0.0f;
    if (s.moveUnitCellGroup != nullptr) {
        s.moveUnitCellGroup(unit, move);
    }
}

} // namespace

void StreamUnit::Relocate(StreamUnit* unit, const Vector3& offset) {
    if (unit == nullptr) {
        return;
    }
    const RelocationServices& s = GetRelocationServices();
    const Vector3 move{offset.x, offset.y, offset.z, 0.0f};
    const uint32_t unitId = unit->m_unitId;
    if (s.addCameraUnitOffset != nullptr) {
        s.addCameraUnitOffset(unitId, move);
    }
    if (IsRelocationOffsetZero(move)) {
        return;
    }
    RelocateCellGroup(unit, move);
    unit->m_offset = unit->m_offset + move;
    if (IGameNotifier* notifier = GetGameNotifier()) {
        notifier->OnUnitRelocated(unitId, move);
    }
    if (StreamLevelRecord* record = unit->GetLevelRecord()) {
        if (record->baseHeight > -RelocateNoBaseHeight && record->baseHeight < RelocateNoBaseHeight) {
            record->baseHeight += move.z;
        }
    }
    InstanceArray& table = InstanceArray::Get();
    for (Instance* instance = table.First(); instance != nullptr; instance = table.Next(instance)) {
        if (instance->GetLifecycleState() == Instance::LIFECYCLE_LIVE && Instance::GetStreamUnitId(instance) == unitId) {
            Instance::Relocate(instance, move);
        }
    }
    RelocateUnitRecords(s.shiftUnitTimelines, unitId, move);
    Instance* level = unit->GetLevelInstance();
    if (level != nullptr && s.refreshLevelInstancePose != nullptr) {
        s.refreshLevelInstancePose(level);
    }
    RelocateUnitRecords(s.shiftUnitZoneRecords, unitId, move);
    RelocateUnitRecords(s.shiftUnitAiRecords, unitId, move);
    RelocateUnitRecords(s.shiftUnitSplines, unitId, move);
    RelocateUnitRecords(s.shiftUnitAiRecordsSecond, unitId, move);
    RelocateUnitRecords(s.shiftUnitGameplayPositions, unitId, move);
    RelocateUnitRecords(s.shiftUnitSoundEmitters, unitId, move);
}

void StreamUnit::ShiftOrigin(StreamUnit* unit, const Vector3& delta) {
    Relocate(unit, delta);
}

} // namespace qel
