#include "game/shell/GameloopWorld.h"

// The world update: the rules between the calls are kept here; the calls go through WorldServices.

#include "engine/core/math/Euler.h"
#include "engine/instance/Instance.h"
#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/Gameloop.h"
#include "game/shell/ShellGameQueries.h"
#include "game/shell/WorldServices.h"
#include "game/ui/UiMenuStateManager.h"

#include <cmath>
#include <x86intrin.h>

namespace {

constexpr float WorldSecondsPerFrame = 1.0f / 30.0f;
// The kind the world update's level change starts with (the change's set-up is told "true").
constexpr int32_t WorldLevelChangeKind = 1;
constexpr uint8_t WorldLoopModeOne = 1;
constexpr uint8_t WorldLoopModeThree = 3;
constexpr uint32_t WorldReducedLayerBudgetUs = 0;
constexpr float WorldRootMotionMoveSquared = 1.0f;
constexpr float WorldRootMotionTurnSquared = 0.0001f;

uint64_t s_worldCycleStart = 0;
uint64_t s_worldCycles = 0;
uint64_t s_worldPreviousCycles = 0;

const WorldServices& World() {
    return GetWorldServices();
}

void WorldCall(void (*operation)()) {
    if (operation != nullptr) {
        operation();
    }
}

bool WorldAsk(bool (*query)()) {
    return query != nullptr && query();
}

// The unscaled step in seconds: the raw step of the frame over 30.
float WorldUnscaledSeconds(const GameFrameState& state) {
    return state.rawStep * WorldSecondsPerFrame;
}

bool WorldClockHeld(const GameFrameState& state) {
    return (state.loopFlags2 & LoopFlag2GameClockHold) != 0;
}

void WorldAdvanceGameTime(GameFrameState& state) {
    if (!WorldClockHeld(state)) {
        state.gameTimeMs += state.stepMs;
    }
}

void WorldSetStill(bool still, uint8_t loopMode) {
    if (World().setWorldStill != nullptr) {
        World().setWorldStill(still, loopMode);
    }
}

void WorldTickEvents(float seconds, float unscaledSeconds) {
    if (World().tickEvents != nullptr) {
        World().tickEvents(seconds, unscaledSeconds);
    }
}

void WorldFrameRateAdaptation(float seconds) {
    if (World().updateFrameRateAdaptation != nullptr) {
        World().updateFrameRateAdaptation(seconds);
    }
}

void WorldStreamEndOfUpdate(bool fullUpdate) {
    if (World().streamEndOfUpdate != nullptr) {
        World().streamEndOfUpdate(fullUpdate);
    }
}

void WorldUpdateLights(bool fullUpdate) {
    if (World().updateWorldLights != nullptr) {
        World().updateWorldLights(fullUpdate);
    }
}

void WorldStartClothJobs(bool photoMode) {
    if (World().startClothJobs != nullptr) {
        World().startClothJobs(photoMode);
    }
}

void WorldParallelQueryMode(bool enter) {
    if (World().setParallelQueryMode != nullptr) {
        World().setParallelQueryMode(enter);
    }
}

void WorldProcessBirths(uint32_t budgetUs) {
    if (World().processInstanceBirths != nullptr) {
        World().processInstanceBirths(budgetUs);
    }
}

void WorldPhysicsStep(float step) {
    if (World().physicsWorldStep != nullptr) {
        World().physicsWorldStep(step);
    }
}

void WorldFloatPass(void (*pass)(float), float value) {
    if (pass != nullptr) {
        pass(value);
    }
}

void WorldFramePass(void (*pass)(GameFrameState&), GameFrameState& state) {
    if (pass != nullptr) {
        pass(state);
    }
}

void WorldNpcPostTransform(const char* label, int32_t channel) {
    if (World().npcPostTransform != nullptr) {
        World().npcPostTransform(label, channel);
    }
}

float WorldRampValue(int32_t ramp) {
    return World().getGlobalRampValue != nullptr ? World().getGlobalRampValue(ramp) : 0.0f;
}

bool WorldRampActive(int32_t ramp) {
    return World().isGlobalRampActive != nullptr && World().isGlobalRampActive(ramp);
}

bool WorldRampReachedTarget(int32_t ramp) {
    return World().hasGlobalRampReachedTarget != nullptr && World().hasGlobalRampReachedTarget(ramp);
}

Instance* WorldLocalPlayer() {
    return World().getLocalPlayerInstance != nullptr ? World().getLocalPlayerInstance() : nullptr;
}

void WorldPushMenuState(int32_t id) {
    if (World().pushMenuState != nullptr) {
        World().pushMenuState(id, Gameloop::MenuFadeDefault);
    }
}

// The local player's action flags when its requests count: a live instance with a controller record whose
// index is not negative, and health above 0 or a co-op session.
bool WorldLocalPlayerRequests(WorldControllerRecord& record) {
    Instance* player = WorldLocalPlayer();
    if (player == nullptr || World().getControllerRecord == nullptr ||
        !World().getControllerRecord(player, &record) || record.controllerIndex < 0) {
        return false;
    }
    int32_t health = 0;
    const bool alive = World().getHealth != nullptr && World().getHealth(player, &health) && health > 0;
    return alive || ShellIsCoopSession();
}

// The view's FX record: the level-of-detail scale from the field of view (or the given one), the
// projection and the view matrix; false when the game render has no usable view.
bool WorldBuildFxView(int32_t viewIndex, const float* fovOverride, WorldFxView& out) {
    WorldRenderView view;
    if (World().getGameRenderView == nullptr || !World().getGameRenderView(&view)) {
        return false;
    }
    qel::Matrix projection;
    if (!Gameloop::BuildEffectsProjection(view.fov, view.aspect, view.nearPlane, view.farPlane, projection)) {
        return false;
    }
    const float lodFov = fovOverride != nullptr ? *fovOverride : view.fov;
    qel::Matrix viewMatrix;
    qel::InvertRigidTransform(viewMatrix, view.cameraMatrix);
    out.viewIndex = viewIndex;
    out.nearPlane = view.nearPlane;
    out.fov = view.fov;
    out.aspect = view.aspect;
    const float lodTangent = std::tan(lodFov);
    out.lodScale = lodTangent != 0.0f ? Gameloop::EffectsLodScaleNumerator / lodTangent : 0.0f;
    out.cameraPosition = view.cameraMatrix[3];
    out.cameraPosition.w = 0.0f;
    out.cameraState = view.cameraState;
    qel::MatrixMultiply(out.viewProjection, projection, viewMatrix);
    return true;
}

// The world matrix of a position and an Euler rotation (XYZ order).
qel::Matrix WorldTransform(const qel::Vector3& position, const qel::Vector3& rotation) {
    qel::Matrix m;
    qel::EulerXYZToMatrix(m, rotation);
    m[3] = qel::Vector3{position.x, position.y, position.z, 1.0f};
    return m;
}

qel::Vector3 WorldChannelPosition(Player* player, int32_t channel) {
    qel::Vector3 position;
    if (World().getChannelPosition != nullptr) {
        World().getChannelPosition(player, channel, &position);
    }
    return position;
}

bool WorldInstanceTransform(Instance* instance, qel::Vector3& position, qel::Vector3& rotation) {
    return World().getInstanceTransform != nullptr &&
           World().getInstanceTransform(instance, &position, &rotation);
}

void WorldApplyRootMotion(Player* player, Instance* instance, int32_t channel, bool fromPhysics) {
    const WorldServices& world = World();
    const bool holds = world.hasHeldObject != nullptr && world.hasHeldObject(player);
    if (fromPhysics && !holds) {
        return;
    }
    const uint32_t animFlags = world.getAnimFlags != nullptr ? world.getAnimFlags(instance) : 0;
    if (!fromPhysics && (animFlags & Gameloop::RootMotionAnimFlags) == 0) {
        return;
    }
    // A held object is detached while a parented player moves, so that it does not follow twice.
    const bool detached = holds && world.hasLiveParent != nullptr && world.hasLiveParent(instance);
    if (detached) {
        if (world.detachHeldInstance != nullptr) {
            world.detachHeldInstance(player);
        }
    }

    const qel::Vector3 before = WorldChannelPosition(player, channel);
    qel::Vector3 oldPosition;
    qel::Vector3 oldRotation;
    const bool hasTransform = WorldInstanceTransform(instance, oldPosition, oldRotation);
    qel::Vector3 offset;
    if (world.accumulateChannelOffset != nullptr) {
        world.accumulateChannelOffset(player, &offset, channel);
    }
    if (world.applyPositionOffset != nullptr) {
        world.applyPositionOffset(player, offset, channel);
    }
    qel::Vector3 turn;
    if (fromPhysics && detached) {
        turn = qel::Vector3{-oldRotation.x, -oldRotation.y, 0.0f, 0.0f};
    }
    if (world.applyRotationOffset != nullptr) {
        world.applyRotationOffset(player, turn, channel);
    }
    const qel::Vector3 after = WorldChannelPosition(player, channel);
    if (world.addPlayerOffset != nullptr) {
        world.addPlayerOffset(player, after - before);
    }

    qel::Vector3 newPosition;
    qel::Vector3 newRotation;
    if (hasTransform && WorldInstanceTransform(instance, newPosition, newRotation)) {
        const bool moved = qel::LengthSquared(newPosition - oldPosition) > WorldRootMotionMoveSquared;
        const bool turned = qel::LengthSquared(newRotation - oldRotation) > WorldRootMotionTurnSquared;
        const int32_t rootState = world.getAnimRootState != nullptr ? world.getAnimRootState(instance) : 0;
        if ((moved || turned) && rootState == Gameloop::RootMotionRebuildState &&
            world.rebuildTransforms != nullptr) {
            qel::Matrix oldInverse;
            qel::InvertRigidTransform(oldInverse, WorldTransform(oldPosition, oldRotation));
            qel::Matrix change;
            qel::MatrixMultiply(change, WorldTransform(newPosition, newRotation), oldInverse);
            world.rebuildTransforms(instance, change);
        }
    }

    if (detached && world.attachHeldInstance != nullptr) {
        world.attachHeldInstance(player);
    }
}

} // namespace

namespace Gameloop {

uint64_t GetWorldUpdateCycles() {
    return s_worldCycles;
}

uint64_t GetPreviousWorldUpdateCycles() {
    return s_worldPreviousCycles;
}

bool UpdateWorld() {
    GameFrameState& state = GetGameFrameState();
    const WorldServices& world = World();
    WorldCall(world.updateMarkupManager);
    s_worldPreviousCycles = s_worldCycles;
    s_worldCycleStart = __rdtsc();
    if (world.updateAllInputDevices != nullptr) {
        world.updateAllInputDevices(false);
    }
    state.flags2 &= ~FrameFlag2WorldUpdated;
    if ((state.flags & FrameFlagReducedUpdate) != 0) {
        ReducedUpdate();
    } else {
        UpdateWorldByMode();
    }
    if (world.pumpResourceLoading != nullptr) {
        world.pumpResourceLoading();
    }
    WorldCall(world.updateGameRenderView);
    WorldCall(world.releaseQueuedResources);
    FrameStep();
    WorldCall(world.updateCrashAnnotations);
    state.worldUpdateCount += 1;
    s_worldCycles = __rdtsc() - s_worldCycleStart;
    return WorldAsk(world.checkControllerConnection);
}

void UpdateWorldByMode() {
    GameFrameState& state = GetGameFrameState();
    const WorldServices& world = World();
    if ((state.loopFlags & LoopFlagResetRequest) != 0 || WorldAsk(world.isSavedLevelChangeRequested)) {
        if (world.beginLevelChange != nullptr) {
            world.beginLevelChange(WorldLevelChangeKind);
        }
        state.loopFlags &= ~LoopFlagResetRequest;
    }
    if (state.loopMode != LoopMode_Paused) {
        WorldAdvanceGameTime(state);
    }
    CheckPauseMenuRequests();
    const uint8_t mode = state.loopMode;
    WorldSetStill((mode >= WorldLoopModeOne && mode <= LoopMode_Frozen) || mode == LoopMode_PhotoMode, mode);

    switch (mode) {
    case LoopMode_Paused:
        WorldCall(world.pumpUiEvents);
        WorldCall(world.saveUpdate);
        WorldCall(world.streamPausedUpdate);
        WorldTickEvents(0.0f, WorldUnscaledSeconds(state));
        WorldFrameRateAdaptation(0.0f);
        break;
    case LoopMode_Frozen:
        WorldCall(world.pumpUiEvents);
        WorldTickEvents(0.0f, WorldUnscaledSeconds(state));
        PrepareRenderCamera();
        WorldCall(world.updateActionGraphs);
        WorldCall(world.flushActionGraphs);
        WorldCall(world.updateCameraManager);
        break;
    case LoopMode_PhotoMode:
        PhotoModeUpdate();
        break;
    default:
        // The full update ends with its own end-of-update step.
        FullUpdate();
        return;
    }
    WorldStreamEndOfUpdate(false);
}

void CheckPauseMenuRequests() {
    const GameFrameState& state = GetGameFrameState();
    const WorldServices& world = World();
    const qel::PauseManager* pauses = qel::GetPauseManager();
    const int32_t gameState = ShellCurrentGameState();
    const uint8_t mode = state.loopMode;

    WorldControllerRecord record;
    const bool requests = WorldLocalPlayerRequests(record);
    const bool paused = pauses != nullptr && pauses->IsPaused();
    const bool pauseSettled = pauses != nullptr && !pauses->HasPendingChange() && !paused;
    const bool pauseIdle = pauses != nullptr && !pauses->HasPauseRequests() && !paused;
    const bool modeAllows = mode != WorldLoopModeOne && mode != LoopMode_PhotoMode;
    const bool notMenuing = gameState != GameState_Menuing;
    // The screens and widgets in front of the player: the first four hold back the status screen too.
    const bool screenBlocked = WorldAsk(world.isInCampsite) || WorldAsk(world.isInStatusScreen) ||
                               WorldAsk(world.isInChallengeBarrowResults) ||
                               WorldAsk(world.isBlockingWidgetVisible);
    int32_t challengeState = -1;
    if (WorldAsk(world.isChallengeModeRunning) && world.getLocalChallengeState != nullptr) {
        challengeState = world.getLocalChallengeState();
    }
    const bool challengeBlocked =
        challengeState >= ChallengeStatePreparation && challengeState <= ChallengeStateLoadoutDone;

    // Before the first world update the fades and menus are not settled: no pause menu yet.
    if (requests && record.pause && state.worldUpdateCount > 0 && pauseSettled && modeAllows && notMenuing &&
        UiMenuStateManager::Get().pauseMenuEnabled && !screenBlocked && !challengeBlocked &&
        !WorldRampActive(FadeRampFirst) && !WorldRampActive(FadeRampSecond) &&
        !WorldAsk(world.isModalDialogShown)) {
        if (WorldAsk(world.isBenchmarkRunning)) {
            if (world.endBenchmarkRun != nullptr) {
                world.endBenchmarkRun(true);
            }
        } else {
            WorldPushMenuState(MenuStatePause);
        }
    }

    const bool fadesAtRest = WorldRampValue(FadeRampFirst) == 0.0f && WorldRampValue(FadeRampSecond) == 0.0f;
    if ((state.worldUpdateCount > 0 && fadesAtRest) ||
        (gameState == GameState_Menuing && mode == LoopMode_Paused) ||
        (gameState == GameState_Playing && mode == LoopMode_Paused &&
         WorldRampReachedTarget(FadeRampSecond))) {
        WorldCall(world.updatePauseManager);
    }

    if (requests && !record.pause && record.status && !record.blocking && pauseIdle && modeAllows &&
        notMenuing && WorldAsk(world.canOpenStatusScreen) && !screenBlocked &&
        !WorldAsk(world.isBenchmarkRunning)) {
        WorldPushMenuState(MenuStateStatus);
    }
}

void ReducedUpdate() {
    GameFrameState& state = GetGameFrameState();
    const WorldServices& world = World();
    if (state.loopMode == LoopMode_Paused) {
        WorldCall(world.instanceFrameBookkeeping);
        WorldCall(world.startIKJobs);
        WorldStreamEndOfUpdate(false);
        return;
    }
    const bool held = WorldClockHeld(state);
    const float stepSeconds = state.world.stepSeconds;
    WorldAdvanceGameTime(state);
    const uint8_t mode = state.loopMode;
    WorldSetStill(mode == WorldLoopModeOne || mode == WorldLoopModeThree || mode == LoopMode_Frozen ||
                      mode == LoopMode_PhotoMode,
                  mode);
    if (world.pumpPendingStreamLayers != nullptr) {
        world.pumpPendingStreamLayers(WorldReducedLayerBudgetUs);
    }
    if (!held) {
        WorldCall(world.clearStreamUnitFrameFlags);
    }
    WorldCall(world.updateFxComponents);
    UpdateEffectsView();
    WorldCall(world.updateActionGraphs);
    WorldCall(world.flushActionGraphs);
    WorldCall(world.runComponentManagerUpdates);
    UpdateEffectsViewLate();
    WorldFloatPass(world.npcThreatUpdate, stepSeconds);
    WorldFloatPass(world.squadControllerComponents, stepSeconds);
    WorldFloatPass(world.controllerComponents, stepSeconds);
    WorldCall(world.obstacleComponents);
    WorldCall(world.weaponComponents);
    WorldFramePass(world.projectileComponents, state);
    WorldFramePass(world.fluidContainerComponents, state);
    UpdateSpawners(state);
    WorldCall(world.outfitComponents);
    WorldCall(world.buffComponents);
    PrepareRenderCamera();
    WorldCall(world.updateStreamComponents);
    WorldCall(world.updateInstances);
    WorldCall(world.flammableComponents);
    WorldCall(world.valueFollowerComponents);
    WorldCall(world.netSyncComponents);
    WorldProcessBirths(0);
    WorldCall(world.updateInstanceHierarchy);
    WorldPhysicsStep(state.world.step);
    // The multibody client's own sub-steps do not run here; only its finish step does.
    WorldCall(world.multibodyFinishStep);
    if (!held) {
        WorldCall(world.instancePostUpdate);
        WorldCall(world.streamInstanceBookkeeping);
    }
    WorldCall(world.instanceFrameBookkeeping);
    WorldStartClothJobs(false);
    WorldCall(world.startIKJobs);
    WorldCall(world.updateCameraManager);
    WorldCall(world.waitClothJobs);
    WorldCall(world.clothPostStep);
    WorldCall(world.waitAnimJobs);
    WorldCall(world.ikSecondPass);
    WorldCall(world.finishAnimPool);
    WorldCall(world.animParallelPass);
    WorldCall(world.fxEndOfFrame);
    WorldCall(world.paperdollComponents);
    WorldUpdateLights(false);
    WorldStreamEndOfUpdate(false);
}

void PhotoModeUpdate() {
    const GameFrameState& state = GetGameFrameState();
    const WorldServices& world = World();
    WorldCall(world.pumpUiEvents);
    WorldTickEvents(0.0f, WorldUnscaledSeconds(state));
    PrepareRenderCamera();
    Instance* player = WorldLocalPlayer();
    if (player != nullptr && world.updateControllerComponent != nullptr) {
        world.updateControllerComponent(player);
    }
    WorldCall(world.updatePhotoModeSession);
    WorldCall(world.updateInstanceDrawables);
    const float stepValue = world.getPhotoModeStepValue != nullptr ? world.getPhotoModeStepValue() : 0.0f;
    const bool stepping = stepValue > 0.0f;
    if (stepping) {
        if (player != nullptr && world.markInstanceForRedraw != nullptr) {
            world.markInstanceForRedraw(player);
        }
        WorldCall(world.dynamicHairDrawables);
        WorldStartClothJobs(true);
    }
    WorldCall(world.fxSetPhotoModeCamera);
    if (stepping) {
        WorldCall(world.waitClothJobs);
    }
    WorldCall(world.clothPostStep);
    WorldFrameRateAdaptation(0.0f);
}

void FullUpdate() {
    GameFrameState& state = GetGameFrameState();
    const WorldServices& world = World();
    const float step = state.world.step;
    const float stepSeconds = state.world.stepSeconds;

    WorldCall(world.waitVisibilityJobs);  // 1
    WorldCall(world.processLinkRequests); // 2
    const uint32_t birthBudget =          // 3
        WorldAsk(world.isFullScreenMoviePlaying) ? BirthBudgetMovieUs : BirthBudgetUs;
    if (world.setBirthBudget != nullptr) {
        world.setBirthBudget(birthBudget);
    }
    WorldCall(world.updateStreamUnits);        // 4
    // The focus keeps its units (re-placing them after a main-unit change), then a pending world
    // relocation shifts the world, before anything else of the frame reads positions.
    WorldCall(world.streamFocusUpdate);
    WorldCall(world.streamUpdateWorldRelocation);
    WorldCall(world.updateStreamLayerManager); // 5
    WorldProcessBirths(birthBudget);           // 6
    if (world.stepNamedValueLoader != nullptr) {
        world.stepNamedValueLoader(true); // 7
    }
    if ((state.loopFlags2 & LoopFlag2DeathReset) != 0) { // 8
        state.loopFlags2 &= ~LoopFlag2DeathReset;
        WorldCall(world.deathReset);
    }
    WorldCall(world.updateTimelineInstances); // 9
    WorldCall(world.updateFrameRateMonitor);  // 10
    WorldFrameRateAdaptation(stepSeconds);    // 11
    WorldParallelQueryMode(true);             // 12
    WorldCall(world.startPlayerJobs);         // 13
    // The collision-query jobs query the physics world from row 14 until their wait in row 26, which leaves
    // the level entered here.
    WorldParallelQueryMode(true); // 14
    WorldCall(world.startCollisionQueryJobs);
    WorldCall(world.updateFxManager); // 15
    const bool aiChain = WorldAsk(world.hasAiJobChain);
    if (aiChain) { // 16
        WorldParallelQueryMode(true);
        WorldCall(world.startAiJob);
    }
    WorldFloatPass(world.waterVolumeComponents, step); // 17
    PrepareRenderCamera();                             // 18
    WorldCall(world.paperdollComponents);              // 19
    UpdateEffectsView();                               // 20
    WorldCall(world.storePreviousTransforms);          // 21
    WorldCall(world.interactComponents);               // 22
    WorldCall(world.interactableComponents);           // 23
    WorldCall(world.fluidVolumeComponents);            // 24
    WorldCall(world.updateFxComponents);               // 25
    WorldCall(world.waitCollisionQueryJobs);           // 26
    WorldParallelQueryMode(false);
    WorldCall(world.updatePlayerWeaponUse); // 27
    WorldParallelQueryMode(false);          // 28
    if (aiChain) {                          // 29
        WorldCall(world.waitAiJob);
        WorldParallelQueryMode(false);
    }
    WorldCall(world.healthComponents);                                                  // 30
    WorldCall(world.portableComponents);                                                // 31
    WorldCall(world.markupDetectionComponents);                                         // 32
    WorldFloatPass(world.npcThreatUpdate, stepSeconds);                                 // 33
    WorldFloatPass(world.squadControllerComponents, stepSeconds);                       // 34
    WorldCall(world.obstacleComponents);                                                // 35
    WorldCall(world.runAiPlanner);                                                      // 36
    WorldFloatPass(world.controllerComponents, stepSeconds);                            // 37
    WorldCall(world.updatePlayerCamera);                                                // 38
    WorldCall(world.startStateControlJobs);                                             // 39
    WorldCall(world.stateControlComponents);                                            // 40
    WorldCall(world.markupDetectionComponents);                                         // 41
    WorldCall(world.updatePlayerMotion);                                                // 42
    WorldCall(world.startAnimJobs);                                                     // 43
    WorldCall(world.startIKJobs);                                                       // 44
    WorldCall(world.updateInstances);                                                   // 45
    WorldCall(world.updatePlayerAnimationHost);                                         // 46
    WorldCall(world.weaponComponents);                                                  // 47
    WorldFramePass(world.projectileComponents, state);                                  // 48
    WorldFramePass(world.fluidContainerComponents, state);                              // 49
    WorldCall(world.ragdollBindingComponents);                                          // 50
    WorldTickEvents(stepSeconds, WorldUnscaledSeconds(state));                          // 51
    ApplyPlayerRootMotion(RootMotionChannelAnimation, RootMotionAnimationLabel, false); // 52
    WorldNpcPostTransform(NpcPostTransformLabel, NpcPostTransformChannel);              // 53
    WorldCall(world.proxyComponents);                                                   // 54
    WorldCall(world.ragdollComponents);                                                 // 55
    WorldCall(world.bodyDragComponents);                                                // 56
    WorldCall(world.dynamicTreeComponents);                                             // 57
    WorldCall(world.physicsAttachComponents);                                           // 58
    WorldCall(world.outfitComponents);                                                  // 59
    WorldCall(world.buffComponents);                                                    // 60
    WorldCall(world.physicsWorldClearFrameFlags);                                       // 61
    WorldFloatPass(world.multibodyBeginSubSteps, step);                                 // 62
    WorldCall(world.pumpUiEvents);                                                      // 63
    WorldCall(world.updateWorldDrawableSurfaces);                                       // 64
    WorldCall(world.boneParamStateComponents);                                          // 65
    WorldCall(world.updateWorldNamedValues);                                            // 66
    WorldCall(world.sensibleComponents);                                                // 67
    WorldCall(world.progressionStateComponents);                                        // 68
    WorldCall(world.inventoryMemberComponents);                                         // 69
    WorldCall(world.navigationAttachedComponents);                                      // 70
    WorldCall(world.capabilitiesComponents);                                            // 71
    WorldCall(world.valueFollowerComponents);                                           // 72
    WorldCall(world.netSyncComponents);                                                 // 73
    if (world.renderVolumeComponents != nullptr) {                                      // 74
        for (int32_t pass = 0; pass < 3; ++pass) {
            world.renderVolumeComponents(pass);
        }
    }
    WorldFloatPass(world.multibodySubStep, step);                      // 75
    WorldFloatPass(world.updateDialogue, WorldUnscaledSeconds(state)); // 76
    WorldCall(world.updateBarks);                                      // 77
    WorldCall(world.updateSoundGameObjects);
    WorldCall(world.updateSoundEmitters);
    WorldCall(world.updateSoundParameters);
    WorldCall(world.updateSoundStates);
    WorldCall(world.flammableComponents);                   // 78
    WorldFloatPass(world.multibodySubStepsRemaining, step); // 79
    WorldCall(world.multibodyStartContactJobs);             // 80
    WorldCall(world.runComponentManagerUpdates);            // 81
    WorldPhysicsStep(step);                                 // 82
    WorldCall(world.multibodyFinishStep);                   // 83
    WorldCall(world.destructibleComponents);                // 84
    WorldCall(world.shatterableComponents);
    WorldCall(world.rigidbodyComponents);
    WorldCall(world.multibodyClearBookkeeping);                                          // 85
    WorldCall(world.renderVolumeComponentsLate);                                         // 86
    WorldCall(world.huntManager);                                                        // 87
    WorldCall(world.inventoryComponents);                                                // 88
    WorldCall(world.projectileComponentsSecondPass);                                     // 89
    WorldCall(world.healthComponentsDamage);                                             // 90
    ApplyPlayerRootMotion(RootMotionChannelPhysics, RootMotionPhysicsLabel, true);       // 91
    WorldNpcPostTransform(NpcPostTransformPhysicsLabel, NpcPostTransformPhysicsChannel); // 92
    WorldCall(world.markupManagerSegmentUpdate);                                         // 93
    WorldCall(world.waitAnimJobs);                                                       // 94
    WorldCall(world.ikSecondPass);
    WorldCall(world.instancePostUpdate);        // 95
    WorldCall(world.npcPass);                   // 96
    WorldCall(world.navigationObjects);         // 97
    WorldCall(world.streamInstanceBookkeeping); // 98
    WorldCall(world.instanceFrameBookkeeping);  // 99
    WorldStartClothJobs(false);                 // 100
    WorldCall(world.aiSegmentTests);            // 101
    WorldCall(world.multibodyWaitJobs);         // 102
    WorldCall(world.aiObstacles);               // 103
    if (!NetManager::IsClient()) {              // 104
        WorldFloatPass(world.npcMovers, stepSeconds);
        if (world.navigationUpdate != nullptr) {
            world.navigationUpdate(stepSeconds, -1);
        }
    }
    WorldCall(world.updateActionGraphs);       // 105
    WorldCall(world.updateTimelines);          // 106
    UpdateSpawners(state);                     // 107
    WorldCall(world.saveUpdate);               // 108
    WorldCall(world.placementQueue);           // 109
    WorldCall(world.movesetProfileComponents); // 110
    if (world.sectionLoadingStep != nullptr) { // 111
        world.sectionLoadingStep(0);
    }
    WorldCall(world.helicopterComponents); // 112
    WorldCall(world.waitClothJobs);        // 113
    WorldCall(world.clothPostStep);
    WorldCall(world.flushActionGraphs);             // 114
    if (WorldAsk(world.isPhotoModeSessionActive)) { // 115
        WorldCall(world.updatePhotoModeSession);
    }
    if (!(WorldAsk(world.isFirstPersonVrActive) && // 116
          ShellCurrentMenuState() == MenuStateCollectibleRelicViewer)) {
        WorldCall(world.updateCameraManager);
    }
    WorldCall(world.playerLateUpdate);          // 117
    WorldCall(world.refreshGameRenderViewData); // 118
    if (WorldAsk(world.hasCameraChanged)) {     // 119
        WorldCall(world.fxResetCamera);
        UpdateEffectsView();
    }
    UpdateEffectsViewLate();                           // 120
    WorldCall(world.updateTimelinesLate);              // 121
    WorldCall(world.updateStreamComponents);           // 122
    WorldCall(world.p2pCommunicationMarkerComponents); // 123
    WorldCall(world.p2pCommunicationComponents);
    WorldCall(world.updateEyeTrackingFocus);     // 124
    WorldCall(world.survivalInstinctRenderPass); // 125
    WorldCall(world.survivalInstinctComponents);
    WorldCall(world.drawableFadeComponents);   // 126
    WorldCall(world.seeThroughComponents);     // 127
    WorldCall(world.dynamicMarkupComponents);  // 128
    WorldCall(world.updateDynamicLights);      // the dynamic lights, before the light step
    WorldCall(world.materialSwapComponents);   // 129
    WorldUpdateLights(true);                   // 130: the light step ends with the instance drawables
    WorldCall(world.dynamicHairDrawables);     // 131
    WorldCall(world.checkpointComponents);     // 132
    WorldCall(world.movieInstancesLateUpdate); // 133
    WorldCall(world.finishAnimPool);           // 134
    WorldCall(world.animParallelPass);
    WorldCall(world.physicsAttachComponentsSecondPass); // 135
    WorldCall(world.multibodyLateStep);
    WorldCall(world.syncSceneFrameBlock);       // 136
    WorldCall(world.updateWeather);             // 137
    WorldCall(world.updateCorpseGroups);        // 138
    WorldCall(world.updateMissionObjectives);   // 139
    WorldCall(world.updatePlayerNotifications); // 140
    WorldCall(world.updateWorldState);          // 141
    WorldStreamEndOfUpdate(true);               // 142
    WorldCall(world.fxEndOfFrame);              // 143
    WorldCall(world.updateFileSystem);          // 144
}

void ApplyPlayerRootMotion(int32_t channel, const char* /*label*/, bool fromPhysics) {
    const WorldServices& world = World();
    if (world.getPlayerCount == nullptr || world.getPlayer == nullptr || world.getPlayerInstance == nullptr) {
        return;
    }
    const uint32_t count = world.getPlayerCount();
    for (uint32_t i = 0; i < count; ++i) {
        Player* player = world.getPlayer(i);
        Instance* instance = player != nullptr ? world.getPlayerInstance(player) : nullptr;
        if (instance == nullptr || (instance->m_flags & RootMotionInstanceFlag) == 0) {
            continue;
        }
        WorldApplyRootMotion(player, instance, channel, fromPhysics);
    }
}

void PrepareRenderCamera() {
    const WorldServices& world = World();
    if (WorldAsk(world.gameRenderExists)) {
        WorldCall(world.gameplayCameraPreStep);
    }
    if (!WorldAsk(world.isGameRenderActive)) {
        return;
    }
    const void* cameraState = world.getCameraState != nullptr ? world.getCameraState() : nullptr;
    if (world.startVisibleInstanceJob != nullptr) {
        world.startVisibleInstanceJob(cameraState);
    }
    if (world.gameplayRenderPrepare != nullptr) {
        world.gameplayRenderPrepare(cameraState);
    }
}

void UpdateEffectsView() {
    const GameFrameState& state = GetGameFrameState();
    const WorldServices& world = World();
    float cameraFov = 0.0f;
    const bool hasCamera = world.getActiveCameraFov != nullptr && world.getActiveCameraFov(&cameraFov);

    const float seconds = state.stepCopy * WorldSecondsPerFrame;
    Instance* player = WorldLocalPlayer();
    qel::Vector3 playerPosition;
    int32_t playerUnit = 0;
    if (player != nullptr && world.getInstancePlacement != nullptr) {
        world.getInstancePlacement(player, &playerPosition, &playerUnit);
    }
    if (world.worldFxStep != nullptr) {
        world.worldFxStep(seconds, state.worldUpdateCount);
    }
    if (world.fxPlayerStep != nullptr) {
        world.fxPlayerStep(seconds, player);
    }
    WorldFxView view;
    if (WorldBuildFxView(0, hasCamera ? &cameraFov : nullptr, view) && world.fxSetView != nullptr) {
        world.fxSetView(view);
    }
    WorldCall(world.fxUpdateQueuedDrawables);
    if (world.fxParticleStep != nullptr) {
        world.fxParticleStep(seconds, playerPosition, playerUnit, state.worldUpdateCount);
    }
}

void UpdateEffectsViewLate() {
    const WorldServices& world = World();
    WorldFxView view;
    if (WorldBuildFxView(1, nullptr, view) && world.fxSetView != nullptr) {
        world.fxSetView(view);
    }
    if (world.fxLateStep != nullptr) {
        world.fxLateStep(GetGameFrameState(), 0);
    }
}

void UpdateSpawners(GameFrameState& state) {
    if (ShellIsCoopSession() && !NetManager::IsHost()) {
        return;
    }
    WorldFramePass(World().updateSpawnerComponents, state);
}

bool BuildEffectsProjection(float fov, float aspect, float nearPlane, float farPlane, qel::Matrix& out) {
    const float halfTangent = std::tan(fov * 0.5f);
    if (!(halfTangent != 0.0f) || !(aspect != 0.0f) || !(farPlane != nearPlane) ||
        !std::isfinite(halfTangent)) {
        return false;
    }
    const float depth = farPlane / (farPlane - nearPlane);
    out[0] = qel::Vector3{1.0f / (halfTangent * aspect), 0.0f, 0.0f, 0.0f};
    out[1] = qel::Vector3{0.0f, 1.0f / halfTangent, 0.0f, 0.0f};
    out[2] = qel::Vector3{0.0f, 0.0f, depth, 1.0f};
    out[3] = qel::Vector3{0.0f, 0.0f, -nearPlane * depth, 0.0f};
    return true;
}

} // namespace Gameloop
