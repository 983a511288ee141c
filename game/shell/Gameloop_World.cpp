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
// Loop modes that no game state sets any longer. The world update still tests them: mode 1 keeps the
// world still and allows no pause or status screen; mode 3 keeps it still in the reduced update only.
constexpr uint8_t UnusedLoopModeStill = 1;
constexpr uint8_t UnusedLoopModeStillWhenReduced = 3;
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
    WorldSetStill((mode >= UnusedLoopModeStill && mode <= LoopMode_Frozen) || mode == LoopMode_PhotoMode,
                  mode);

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
    const bool modeAllows = mode != UnusedLoopModeStill && mode != LoopMode_PhotoMode;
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
    WorldSetStill(mode == UnusedLoopModeStill || mode == UnusedLoopModeStillWhenReduced ||
                      mode == LoopMode_Frozen || mode == LoopMode_PhotoMode,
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

    // Streaming and births: last frame's visibility jobs are done, links are made, the stream units, the
    // focus, a pending relocation and the stream layers are brought up to date, and new instances are born
    // within the frame's budget, so that everything updated below exists and sits where it belongs.
    WorldCall(world.waitVisibilityJobs);
    WorldCall(world.processLinkRequests);
    const uint32_t birthBudget =
        WorldAsk(world.isFullScreenMoviePlaying) ? BirthBudgetMovieUs : BirthBudgetUs;
    if (world.setBirthBudget != nullptr) {
        world.setBirthBudget(birthBudget);
    }
    WorldCall(world.updateStreamUnits);
    // The focus keeps its units (re-placing them after a main-unit change), then a pending world
    // relocation shifts the world, before anything else of the frame reads positions.
    WorldCall(world.streamFocusUpdate);
    WorldCall(world.streamUpdateWorldRelocation);
    WorldCall(world.updateStreamLayerManager);
    WorldProcessBirths(birthBudget);
    if (world.stepNamedValueLoader != nullptr) {
        world.stepNamedValueLoader(true);
    }
    if ((state.loopFlags2 & LoopFlag2DeathReset) != 0) {
        state.loopFlags2 &= ~LoopFlag2DeathReset;
        WorldCall(world.deathReset);
    }
    WorldCall(world.updateTimelineInstances);

    // Frame timing and the jobs that run beside the main thread: the player, collision-query, effects and AI
    // jobs start in parallel-query mode, in which the physics world is only read until their waits below.
    WorldCall(world.updateFrameRateMonitor);
    WorldFrameRateAdaptation(stepSeconds);
    WorldParallelQueryMode(true);
    WorldCall(world.startPlayerJobs);
    // The collision-query jobs read the physics world until their wait below, which leaves the level of
    // parallel-query mode entered here.
    WorldParallelQueryMode(true);
    WorldCall(world.startCollisionQueryJobs);
    WorldCall(world.updateFxManager);
    const bool aiChain = WorldAsk(world.hasAiJobChain);
    if (aiChain) {
        WorldParallelQueryMode(true);
        WorldCall(world.startAiJob);
    }

    // Passes that only read the world while the query jobs run: water, the render camera, the effects view,
    // the previous transforms (for motion) and interaction, ending with the wait for the query jobs.
    WorldFloatPass(world.waterVolumeComponents, step);
    PrepareRenderCamera();
    WorldCall(world.paperdollComponents);
    UpdateEffectsView();
    WorldCall(world.storePreviousTransforms);
    WorldCall(world.interactComponents);
    WorldCall(world.interactableComponents);
    WorldCall(world.fluidVolumeComponents);
    WorldCall(world.updateFxComponents);
    WorldCall(world.waitCollisionQueryJobs);
    WorldParallelQueryMode(false);

    // Decisions: the players' weapons, the AI's answers, health, threats, squads and planners, controllers
    // and state control choose what every character does this frame, before animation runs.
    WorldCall(world.updatePlayerWeaponUse);
    WorldParallelQueryMode(false);
    if (aiChain) {
        WorldCall(world.waitAiJob);
        WorldParallelQueryMode(false);
    }
    WorldCall(world.healthComponents);
    WorldCall(world.portableComponents);
    WorldCall(world.markupDetectionComponents);
    WorldFloatPass(world.npcThreatUpdate, stepSeconds);
    WorldFloatPass(world.squadControllerComponents, stepSeconds);
    WorldCall(world.obstacleComponents);
    WorldCall(world.runAiPlanner);
    WorldFloatPass(world.controllerComponents, stepSeconds);
    WorldCall(world.updatePlayerCamera);
    WorldCall(world.startStateControlJobs);
    WorldCall(world.stateControlComponents);
    WorldCall(world.markupDetectionComponents);
    WorldCall(world.updatePlayerMotion);

    // Animation and movement: the animation and IK jobs start, instances update, weapons and projectiles fly,
    // events are delivered, and the root motion of the animation moves the players and characters.
    WorldCall(world.startAnimJobs);
    WorldCall(world.startIKJobs);
    WorldCall(world.updateInstances);
    WorldCall(world.updatePlayerAnimationHost);
    WorldCall(world.weaponComponents);
    WorldFramePass(world.projectileComponents, state);
    WorldFramePass(world.fluidContainerComponents, state);
    WorldCall(world.ragdollBindingComponents);
    WorldTickEvents(stepSeconds, WorldUnscaledSeconds(state));
    ApplyPlayerRootMotion(RootMotionChannelAnimation, RootMotionAnimationLabel, false);
    WorldNpcPostTransform(NpcPostTransformLabel, NpcPostTransformChannel);
    WorldCall(world.proxyComponents);
    WorldCall(world.ragdollComponents);
    WorldCall(world.bodyDragComponents);
    WorldCall(world.dynamicTreeComponents);
    WorldCall(world.physicsAttachComponents);
    WorldCall(world.outfitComponents);
    WorldCall(world.buffComponents);

    // Before the physics step: the multibody sub-steps, user-interface events, drawable surfaces, named
    // values, the per-frame components, dialogue, barks and sound, and the component manager updates.
    WorldCall(world.physicsWorldClearFrameFlags);
    WorldFloatPass(world.multibodyBeginSubSteps, step);
    WorldCall(world.pumpUiEvents);
    WorldCall(world.updateWorldDrawableSurfaces);
    WorldCall(world.boneParamStateComponents);
    WorldCall(world.updateWorldNamedValues);
    WorldCall(world.sensibleComponents);
    WorldCall(world.progressionStateComponents);
    WorldCall(world.inventoryMemberComponents);
    WorldCall(world.navigationAttachedComponents);
    WorldCall(world.capabilitiesComponents);
    WorldCall(world.valueFollowerComponents);
    WorldCall(world.netSyncComponents);
    if (world.renderVolumeComponents != nullptr) {
        for (int32_t pass = 0; pass < 3; ++pass) {
            world.renderVolumeComponents(pass);
        }
    }
    WorldFloatPass(world.multibodySubStep, step);
    WorldFloatPass(world.updateDialogue, WorldUnscaledSeconds(state));
    WorldCall(world.updateBarks);
    WorldCall(world.updateSoundGameObjects);
    WorldCall(world.updateSoundEmitters);
    WorldCall(world.updateSoundParameters);
    WorldCall(world.updateSoundStates);
    WorldCall(world.flammableComponents);
    WorldFloatPass(world.multibodySubStepsRemaining, step);
    WorldCall(world.multibodyStartContactJobs);
    WorldCall(world.runComponentManagerUpdates);

    // The physics step and what follows from it: breakage, damage taken this frame, the root motion that
    // physics gave, and the markup segments moved by it.
    WorldPhysicsStep(step);
    WorldCall(world.multibodyFinishStep);
    WorldCall(world.destructibleComponents);
    WorldCall(world.shatterableComponents);
    WorldCall(world.rigidbodyComponents);
    WorldCall(world.multibodyClearBookkeeping);
    WorldCall(world.renderVolumeComponentsLate);
    WorldCall(world.huntManager);
    WorldCall(world.inventoryComponents);
    WorldCall(world.projectileComponentsSecondPass);
    WorldCall(world.healthComponentsDamage);
    ApplyPlayerRootMotion(RootMotionChannelPhysics, RootMotionPhysicsLabel, true);
    WorldNpcPostTransform(NpcPostTransformPhysicsLabel, NpcPostTransformPhysicsChannel);
    WorldCall(world.markupManagerSegmentUpdate);

    // After animation: the animation jobs are waited for, instances are bookkept for streaming, cloth starts,
    // and navigation and the movers of the characters (on the host) take the frame's positions.
    WorldCall(world.waitAnimJobs);
    WorldCall(world.ikSecondPass);
    WorldCall(world.instancePostUpdate);
    WorldCall(world.npcPass);
    WorldCall(world.navigationObjects);
    WorldCall(world.streamInstanceBookkeeping);
    WorldCall(world.instanceFrameBookkeeping);
    WorldStartClothJobs(false);
    WorldCall(world.aiSegmentTests);
    WorldCall(world.multibodyWaitJobs);
    WorldCall(world.aiObstacles);
    if (!NetManager::IsClient()) {
        WorldFloatPass(world.npcMovers, stepSeconds);
        if (world.navigationUpdate != nullptr) {
            world.navigationUpdate(stepSeconds, -1);
        }
    }

    // Late gameplay: action graphs, timelines, spawners, saving, the placement queue and section loading, the
    // cloth results, and the camera manager, which now sees every position of the frame.
    WorldCall(world.updateActionGraphs);
    WorldCall(world.updateTimelines);
    UpdateSpawners(state);
    WorldCall(world.saveUpdate);
    WorldCall(world.placementQueue);
    WorldCall(world.movesetProfileComponents);
    if (world.sectionLoadingStep != nullptr) {
        world.sectionLoadingStep(0);
    }
    WorldCall(world.helicopterComponents);
    WorldCall(world.waitClothJobs);
    WorldCall(world.clothPostStep);
    WorldCall(world.flushActionGraphs);
    if (WorldAsk(world.isPhotoModeSessionActive)) {
        WorldCall(world.updatePhotoModeSession);
    }
    if (!(WorldAsk(world.isFirstPersonVrActive) &&
          ShellCurrentMenuState() == MenuStateCollectibleRelicViewer)) {
        WorldCall(world.updateCameraManager);
    }

    // Preparing the render: the players' late update, the view data, the effects view, stream components,
    // fades, see-through and dynamic markup, then the lights, whose step ends with the instance drawables,
    // and the hair drawn with them.
    WorldCall(world.playerLateUpdate);
    WorldCall(world.refreshGameRenderViewData);
    if (WorldAsk(world.hasCameraChanged)) {
        WorldCall(world.fxResetCamera);
        UpdateEffectsView();
    }
    UpdateEffectsViewLate();
    WorldCall(world.updateTimelinesLate);
    WorldCall(world.updateStreamComponents);
    WorldCall(world.p2pCommunicationMarkerComponents);
    WorldCall(world.p2pCommunicationComponents);
    WorldCall(world.updateEyeTrackingFocus);
    WorldCall(world.survivalInstinctRenderPass);
    WorldCall(world.survivalInstinctComponents);
    WorldCall(world.drawableFadeComponents);
    WorldCall(world.seeThroughComponents);
    WorldCall(world.dynamicMarkupComponents);
    WorldCall(world.updateDynamicLights); // the dynamic lights, before the light step
    WorldCall(world.materialSwapComponents);
    WorldUpdateLights(true); // the light step ends with the instance drawables
    WorldCall(world.dynamicHairDrawables);

    // End of the update: checkpoints and movies, the animation pool and the late physics attachments, the
    // scene's frame block, weather, corpses, objectives and notifications, then the stream, effects and
    // file system close the frame.
    WorldCall(world.checkpointComponents);
    WorldCall(world.movieInstancesLateUpdate);
    WorldCall(world.finishAnimPool);
    WorldCall(world.animParallelPass);
    WorldCall(world.physicsAttachComponentsSecondPass);
    WorldCall(world.multibodyLateStep);
    WorldCall(world.syncSceneFrameBlock);
    WorldCall(world.updateWeather);
    WorldCall(world.updateCorpseGroups);
    WorldCall(world.updateMissionObjectives);
    WorldCall(world.updatePlayerNotifications);
    WorldCall(world.updateWorldState);
    WorldStreamEndOfUpdate(true);
    WorldCall(world.fxEndOfFrame);
    WorldCall(world.updateFileSystem);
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
