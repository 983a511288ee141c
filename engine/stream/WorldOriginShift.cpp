// The world origin shift in its fixed order, and the stream pump that reports it.
#include "engine/stream/WorldOriginShift.h"

#include "engine/core/job/JobChain.h"
#include "engine/core/net/NetBitStream.h"
#include "engine/instance/GameNotifier.h"
#include "engine/instance/InstancePositionTable.h"
#include "engine/instance/WorldRelocationRecord.h"
#include "engine/scene/Scene.h"
#include "engine/stream/DynamicLight.h"
#include "engine/stream/MarkupManager.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/PositionList.h"
#include "engine/stream/StreamRelocation.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/WorldLights.h"
#include "engine/stream/WorldScene.h"

namespace qel {

namespace {

void OriginShiftWaitWorldJobChain() {
    if (JobChain* chain = GetWorldJobChain()) {
        chain->Wait();
    }
}

void OriginShiftScene(const Vector3& delta) {
    if (Scene* scene = GetWorldScene()) {
        scene->FinishPendingWork();
        scene->ShiftOrigin(delta);
    }
}

void OriginShiftNotifyAboutToShift(const Vector3& delta) {
    if (IGameNotifier* notifier = GetGameNotifier()) {
        notifier->OnWorldAboutToRelocate(delta);
    }
}

void OriginShiftNotifyShifted(const Vector3& delta) {
    if (IGameNotifier* notifier = GetGameNotifier()) {
        notifier->OnWorldRelocated(delta);
    }
}

void OriginShiftStreamUnits(const Vector3& delta) {
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        StreamUnit* unit = StreamUnit::GetUnit(i);
        if (unit->GetState() == StreamUnit::State_Loaded) {
            StreamUnit::ShiftOrigin(unit, delta);
        }
    }
}

void OriginShiftPlacements(const Vector3& delta) {
    GetPlacementManager()->ShiftOrigin(delta);
}

void OriginShiftCheckpointSet() {
    DPCheckpointSet::GetOrCreate();
}

void OriginShiftInstancePositions(const Vector3& delta) {
    InstancePositionTable::Get().ShiftOrigin(delta);
}

void OriginShiftPositionList(const Vector3& delta) {
    PositionList::Get().ShiftOrigin(delta);
}

void OriginShiftMarkup(const Vector3& delta) {
    if (MarkupManager* markup = GetMarkupManager()) {
        markup->ShiftWorld(delta);
    }
}

WorldOriginShiftSteps& OriginShiftStepsRecord() {
    static WorldOriginShiftSteps steps = DefaultWorldOriginShiftSteps();
    return steps;
}

bool& OriginShiftedFlag() {
    static bool shifted = false;
    return shifted;
}

void OriginShiftRun(WorldOriginShiftSteps::Shift step, const Vector3& delta) {
    if (step != nullptr) {
        step(delta);
    }
}

void OriginShiftRun(void (*step)()) {
    if (step != nullptr) {
        step();
    }
}

} // namespace

WorldOriginShiftSteps DefaultWorldOriginShiftSteps() {
    WorldOriginShiftSteps steps;
    steps.waitWorldJobChain = &OriginShiftWaitWorldJobChain;
    steps.shiftScene = &OriginShiftScene;
    steps.notifyWorldAboutToShift = &OriginShiftNotifyAboutToShift;
    steps.shiftStreamUnits = &OriginShiftStreamUnits;
    steps.shiftPlacements = &OriginShiftPlacements;
    steps.notifyWorldShifted = &OriginShiftNotifyShifted;
    steps.createCheckpointSet = &OriginShiftCheckpointSet;
    steps.shiftInstancePositions = &OriginShiftInstancePositions;
    steps.shiftPositionList = &OriginShiftPositionList;
    steps.shiftMarkup = &OriginShiftMarkup;
    steps.shiftLights = &ShiftWorldLights;
    steps.shiftDynamicLights = &ShiftDynamicLights;
    return steps;
}

void SetWorldOriginShiftSteps(const WorldOriginShiftSteps& steps) {
    OriginShiftStepsRecord() = steps;
}

const WorldOriginShiftSteps& GetWorldOriginShiftSteps() {
    return OriginShiftStepsRecord();
}

void ShiftSceneObjects(const Vector3& delta) {
    if (IsRelocationOffsetZero(delta)) {
        return;
    }
    const WorldOriginShiftSteps& steps = OriginShiftStepsRecord();
    OriginShiftRun(steps.shiftCloth, delta);
    OriginShiftRun(steps.shiftMultibodyProxies, delta);
    OriginShiftRun(steps.shiftEffects, delta);
    OriginShiftRun(steps.shiftDynamicLights, delta);
    OriginShiftRun(steps.shiftActionGraphs, delta);
    OriginShiftRun(steps.shiftCameras, delta);
    OriginShiftRun(steps.shiftGameRender, delta);
    OriginShiftRun(steps.notifyWorldShifted, delta);
}

void ShiftWorldOrigin(const Vector3& delta) {
    if (delta.x == 0.0f && delta.y == 0.0f && delta.z == 0.0f) {
        return;
    }
    const Vector3 move{delta.x, delta.y, delta.z, 0.0f};
    const bool tiny = IsRelocationOffsetZero(move);
    const WorldOriginShiftSteps& steps = OriginShiftStepsRecord();
    OriginShiftRun(steps.waitWorldJobChain);
    OriginShiftRun(steps.shiftScene, move);
    if (!tiny) {
        OriginShiftRun(steps.shiftNavigation, move);
    }
    OriginShiftRun(steps.notifyWorldAboutToShift, move);
    OriginShiftRun(steps.shiftLights, move);
    OriginShiftedFlag() = true;
    OriginShiftRun(steps.shiftStreamUnits, move);
    OriginShiftRun(steps.shiftPlacements, move);
    ShiftSceneObjects(move);
    OriginShiftRun(steps.createCheckpointSet);
    OriginShiftRun(steps.shiftTriggers, move);
    OriginShiftRun(steps.shiftInstancePositions, move);
    if (!tiny) {
        OriginShiftRun(steps.shiftMultibodyWorld, move);
    }
    OriginShiftRun(steps.shiftPositionList, move);
    OriginShiftRun(steps.shiftMarkup, move);
    OriginShiftRun(steps.shiftCollisionWorld, move);
    OriginShiftRun(steps.shiftGameplayComponents, move);
    OriginShiftRun(steps.shiftObjectZones, move);
    OriginShiftRun(steps.shiftAnimationComponents, move);
    OriginShiftRun(steps.shiftObjectZoneRecords, move);
    const RelocationServices& services = GetRelocationServices();
    if (services.isSessionRunning != nullptr && services.isSessionRunning()) {
        OriginShiftRun(steps.refreshSessionUnitOffset);
    }
}

void ShiftWorldOriginReplicated(const Vector3& delta) {
    ShiftWorldOrigin(delta);
    const RelocationServices& services = GetRelocationServices();
    const bool session = services.isSessionRunning != nullptr && services.isSessionRunning();
    const bool host = services.isSessionHost != nullptr && services.isSessionHost();
    if (session && host && services.sendRelocateWorld != nullptr) {
        NetBitStream parameters;
        WriteRelocateWorld(parameters, delta);
        services.sendRelocateWorld(parameters);
    }
}

bool IsWorldOriginShifted() {
    return OriginShiftedFlag();
}

bool PumpStreaming() {
    const bool loading = StreamUnit::Pump(false, false);
    const bool shifted = OriginShiftedFlag();
    OriginShiftedFlag() = false;
    return loading || shifted;
}

} // namespace qel
