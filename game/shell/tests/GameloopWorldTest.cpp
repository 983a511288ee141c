#include "game/shell/GameloopWorld.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/math/Euler.h"
#include "engine/core/thread/Clock.h"
#include "engine/fx/FxWorldState.h"
#include "engine/fx/GlobalRamps.h"
#include "engine/input/PlayerInput.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/StreamUnit.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/shell/BenchmarkRun.h"
#include "game/shell/FrameServices.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/shell/Gameloop.h"
#include "game/shell/GameloopLevel.h"
#include "game/shell/ShellGameQueries.h"
#include "game/shell/WorldServices.h"
#include "game/ui/UiMenuStateManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// What the fake services answer; every test starts from these values.
struct WorldTestAnswers {
    bool controllerRecord = true;
    WorldControllerRecord record{0, false, false, false};
    bool hasHealth = true;
    int32_t health = 100;
    bool localPlayer = true;
    bool campsite = false;
    bool statusScreen = false;
    bool challengeResults = false;
    bool blockingWidget = false;
    bool challengeRunning = false;
    int32_t challengeState = 0;
    bool canOpenStatus = true;
    bool modalDialog = false;
    bool rampActive[11] = {};
    float rampValue[11] = {};
    bool rampReached[11] = {};
    bool benchmark = false;
    bool savedLevelChange = false;
    bool movie = false;
    bool aiChain = true;
    bool photoSession = true;
    bool vr = false;
    bool cameraChanged = true;
    float photoStep = 0.0f;
    bool gameRender = true;
    bool renderActive = true;
    bool controllerConnection = true;
    bool renderView = true;
    WorldRenderView view;
    bool activeCamera = false;
    float activeCameraFov = 0.0f;
    int32_t currentMenuState = -3;
    int32_t gameState = Gameloop::GameState_Playing;
};

WorldTestAnswers s_worldAnswers;
std::vector<std::string> s_worldCalls;
std::vector<WorldFxView> s_worldFxViews;
Instance s_worldPlayerInstance;
const int s_worldCameraState = 0;

void WorldRecord(const std::string& call) {
    s_worldCalls.push_back(call);
}

std::string WorldBool(bool value) {
    return value ? "true" : "false";
}

std::string WorldNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

int32_t WorldTestGameState() {
    return s_worldAnswers.gameState;
}

int32_t WorldTestMenuState() {
    return s_worldAnswers.currentMenuState;
}

uint64_t WorldTestClock() {
    return 5000000;
}

// Every entry of the record, recording its call (with the arguments that matter) or answering from
// s_worldAnswers.
WorldServices WorldRecordingServices() {
    WorldServices s;
#define ASH_WORLD_TEST_RECORDER(name) s.name = [] { WorldRecord(#name); };
    ASH_WORLD_PLAIN_SERVICES(ASH_WORLD_TEST_RECORDER)
#undef ASH_WORLD_TEST_RECORDER
    s.updateAllInputDevices = [](bool force) {
        WorldRecord("updateAllInputDevices(" + WorldBool(force) + ")");
    };
    s.pumpResourceLoading = [] {
        WorldRecord("pumpResourceLoading");
        return true;
    };
    s.checkControllerConnection = [] {
        WorldRecord("checkControllerConnection");
        return s_worldAnswers.controllerConnection;
    };
    s.isSavedLevelChangeRequested = [] { return s_worldAnswers.savedLevelChange; };
    s.beginLevelChange = [](int32_t kind) { WorldRecord("beginLevelChange(" + std::to_string(kind) + ")"); };
    s.setWorldStill = [](bool still, uint8_t mode) {
        WorldRecord("setWorldStill(" + WorldBool(still) + "," + std::to_string(mode) + ")");
    };
    s.tickEvents = [](float a, float b) {
        WorldRecord("tickEvents(" + WorldNumber(a) + "," + WorldNumber(b) + ")");
    };
    s.updateFrameRateAdaptation = [](float a) {
        WorldRecord("updateFrameRateAdaptation(" + WorldNumber(a) + ")");
    };
    s.streamEndOfUpdate = [](bool b) { WorldRecord("streamEndOfUpdate(" + WorldBool(b) + ")"); };
    s.updateWorldLights = [](bool b) { WorldRecord("updateWorldLights(" + WorldBool(b) + ")"); };
    s.getLocalPlayerInstance = []() -> Instance* {
        return s_worldAnswers.localPlayer ? &s_worldPlayerInstance : nullptr;
    };
    s.getControllerRecord = [](Instance*, WorldControllerRecord* out) {
        *out = s_worldAnswers.record;
        return s_worldAnswers.controllerRecord;
    };
    s.getHealth = [](Instance*, int32_t* health) {
        *health = s_worldAnswers.health;
        return s_worldAnswers.hasHealth;
    };
    s.isInCampsite = [] { return s_worldAnswers.campsite; };
    s.isInStatusScreen = [] { return s_worldAnswers.statusScreen; };
    s.isInChallengeBarrowResults = [] { return s_worldAnswers.challengeResults; };
    s.isBlockingWidgetVisible = [] { return s_worldAnswers.blockingWidget; };
    s.isChallengeModeRunning = [] { return s_worldAnswers.challengeRunning; };
    s.getLocalChallengeState = [] { return s_worldAnswers.challengeState; };
    s.canOpenStatusScreen = [] { return s_worldAnswers.canOpenStatus; };
    s.isModalDialogShown = [] { return s_worldAnswers.modalDialog; };
    s.isGlobalRampActive = [](int32_t ramp) { return s_worldAnswers.rampActive[ramp]; };
    s.getGlobalRampValue = [](int32_t ramp) { return s_worldAnswers.rampValue[ramp]; };
    s.hasGlobalRampReachedTarget = [](int32_t ramp) { return s_worldAnswers.rampReached[ramp]; };
    s.isBenchmarkRunning = [] { return s_worldAnswers.benchmark; };
    s.endBenchmarkRun = [](bool b) { WorldRecord("endBenchmarkRun(" + WorldBool(b) + ")"); };
    s.pushMenuState = [](int32_t id, float fade) {
        WorldRecord("pushMenuState(" + std::to_string(id) + "," + WorldNumber(fade) + ")");
    };
    s.pumpPendingStreamLayers = [](uint32_t b) {
        WorldRecord("pumpPendingStreamLayers(" + std::to_string(b) + ")");
    };
    s.npcThreatUpdate = [](float a) { WorldRecord("npcThreatUpdate(" + WorldNumber(a) + ")"); };
    s.squadControllerComponents = [](float a) {
        WorldRecord("squadControllerComponents(" + WorldNumber(a) + ")");
    };
    s.controllerComponents = [](float a) { WorldRecord("controllerComponents(" + WorldNumber(a) + ")"); };
    s.projectileComponents = [](GameFrameState& st) {
        WorldRecord(&st == &GetGameFrameState() ? "projectileComponents"
                                                : "projectileComponents(other record)");
    };
    s.fluidContainerComponents = [](GameFrameState&) { WorldRecord("fluidContainerComponents"); };
    s.updateSpawnerComponents = [](GameFrameState&) { WorldRecord("updateSpawnerComponents"); };
    s.processInstanceBirths = [](uint32_t b) {
        WorldRecord("processInstanceBirths(" + std::to_string(b) + ")");
    };
    s.physicsWorldStep = [](float a) { WorldRecord("physicsWorldStep(" + WorldNumber(a) + ")"); };
    s.startClothJobs = [](bool b) { WorldRecord("startClothJobs(" + WorldBool(b) + ")"); };
    s.isFullScreenMoviePlaying = [] { return s_worldAnswers.movie; };
    s.setBirthBudget = [](uint32_t b) { WorldRecord("setBirthBudget(" + std::to_string(b) + ")"); };
    s.stepNamedValueLoader = [](bool b) { WorldRecord("stepNamedValueLoader(" + WorldBool(b) + ")"); };
    s.setParallelQueryMode = [](bool b) { WorldRecord("setParallelQueryMode(" + WorldBool(b) + ")"); };
    s.hasAiJobChain = [] { return s_worldAnswers.aiChain; };
    s.waterVolumeComponents = [](float a) { WorldRecord("waterVolumeComponents(" + WorldNumber(a) + ")"); };
    s.npcPostTransform = [](const char* label, int32_t channel) {
        WorldRecord(std::string("npcPostTransform(") + label + "," + std::to_string(channel) + ")");
    };
    s.multibodyBeginSubSteps = [](float a) { WorldRecord("multibodyBeginSubSteps(" + WorldNumber(a) + ")"); };
    s.renderVolumeComponents = [](int32_t p) {
        WorldRecord("renderVolumeComponents(" + std::to_string(p) + ")");
    };
    s.multibodySubStep = [](float a) { WorldRecord("multibodySubStep(" + WorldNumber(a) + ")"); };
    s.updateDialogue = [](float a) { WorldRecord("updateDialogue(" + WorldNumber(a) + ")"); };
    s.multibodySubStepsRemaining = [](float a) {
        WorldRecord("multibodySubStepsRemaining(" + WorldNumber(a) + ")");
    };
    s.npcMovers = [](float a) { WorldRecord("npcMovers(" + WorldNumber(a) + ")"); };
    s.navigationUpdate = [](float a, int32_t limit) {
        WorldRecord("navigationUpdate(" + WorldNumber(a) + "," + std::to_string(limit) + ")");
    };
    s.sectionLoadingStep = [](int32_t b) { WorldRecord("sectionLoadingStep(" + std::to_string(b) + ")"); };
    s.isPhotoModeSessionActive = [] { return s_worldAnswers.photoSession; };
    s.isFirstPersonVrActive = [] { return s_worldAnswers.vr; };
    s.hasCameraChanged = [] { return s_worldAnswers.cameraChanged; };
    s.updateControllerComponent = [](Instance*) { WorldRecord("updateControllerComponent"); };
    s.getPhotoModeStepValue = [] { return s_worldAnswers.photoStep; };
    s.markInstanceForRedraw = [](Instance*) { WorldRecord("markInstanceForRedraw"); };
    s.gameRenderExists = [] { return s_worldAnswers.gameRender; };
    s.isGameRenderActive = [] { return s_worldAnswers.renderActive; };
    s.getCameraState = []() -> const void* { return &s_worldCameraState; };
    s.startVisibleInstanceJob = [](const void* st) {
        WorldRecord(st == &s_worldCameraState ? "startVisibleInstanceJob" : "startVisibleInstanceJob(other)");
    };
    s.gameplayRenderPrepare = [](const void* st) {
        WorldRecord(st == &s_worldCameraState ? "gameplayRenderPrepare" : "gameplayRenderPrepare(other)");
    };
    s.getGameRenderView = [](WorldRenderView* out) {
        *out = s_worldAnswers.view;
        return s_worldAnswers.renderView;
    };
    s.getActiveCameraFov = [](float* fov) {
        *fov = s_worldAnswers.activeCameraFov;
        return s_worldAnswers.activeCamera;
    };
    s.getInstancePlacement = [](Instance*, qel::Vector3* position, int32_t* unit) {
        *position = qel::Vector3{1.0f, 2.0f, 3.0f, 0.0f};
        *unit = 7;
        return true;
    };
    s.worldFxStep = [](float a, uint32_t n) {
        WorldRecord("worldFxStep(" + WorldNumber(a) + "," + std::to_string(n) + ")");
    };
    s.fxPlayerStep = [](float a, Instance* player) {
        WorldRecord("fxPlayerStep(" + WorldNumber(a) + "," + (player != nullptr ? "player" : "none") + ")");
    };
    s.fxSetView = [](const WorldFxView& view) {
        s_worldFxViews.push_back(view);
        WorldRecord("fxSetView(" + std::to_string(view.viewIndex) + ")");
    };
    s.fxParticleStep = [](float a, const qel::Vector3& p, int32_t unit, uint32_t n) {
        WorldRecord("fxParticleStep(" + WorldNumber(a) + "," + WorldNumber(p.x) + " " + WorldNumber(p.y) +
                    " " + WorldNumber(p.z) + "," + std::to_string(unit) + "," + std::to_string(n) + ")");
    };
    s.fxLateStep = [](const GameFrameState&, int32_t flags) {
        WorldRecord("fxLateStep(" + std::to_string(flags) + ")");
    };
    return s;
}

// A usable game render view: 60 degrees, aspect 2, planes 1 and 101, camera at (10, 20, 30) unturned.
WorldRenderView WorldTestView() {
    WorldRenderView view;
    view.fov = 3.14159265f / 3.0f;
    view.aspect = 2.0f;
    view.nearPlane = 1.0f;
    view.farPlane = 101.0f;
    view.cameraMatrix[3] = qel::Vector3{10.0f, 20.0f, 30.0f, 1.0f};
    view.cameraState = &s_worldCameraState;
    return view;
}

GameState* WorldTestNoGameState(GameStateID) {
    return nullptr;
}

class GameloopWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_worldAnswers = WorldTestAnswers();
        s_worldAnswers.view = WorldTestView();
        s_worldCalls.clear();
        s_worldFxViews.clear();
        SetWorldServices(WorldRecordingServices());
        ShellGameQueries queries;
        queries.currentGameState = &WorldTestGameState;
        queries.currentMenuState = &WorldTestMenuState;
        SetShellGameQueries(queries);
        // The frame step shows itself through the play time it hands on (only while the clocks advance).
        FrameServices frame;
        frame.storePlayTimeSeconds = [](uint32_t) { WorldRecord("FrameStep"); };
        SetFrameServices(frame);
        qel::SetClockCounter(&WorldTestClock, 1000000);
        Gameloop::SetSleepFunction([](uint32_t) {});
        GetGameFrameState() = GameFrameState();
        GameFrameState& state = GetGameFrameState();
        state.stepMs = 33;
        state.rawStep = 1.5f;
        state.stepCopy = 1.5f;
        state.world.step = 1.25f;
        state.world.stepSeconds = 0.04f;
        state.worldUpdateCount = 5;
        qel::GetPauseManager()->Reset();
        UiMenuStateManager::Get().Reset();
        UiMenuStateManager::Get().pauseMenuEnabled = true;
        NetPlayerInfoManager::Clear();
        NetManager::SetLocalUserID(0);
        NetManager::Destroy();
    }
    void TearDown() override {
        SetWorldServices(WorldServices());
        SetShellGameQueries(ShellGameQueries());
        SetFrameServices(FrameServices());
        Gameloop::SetSleepFunction(nullptr);
        qel::SetClockCounter(nullptr, 0);
        qel::GetPauseManager()->Reset();
        UiMenuStateManager::Get().Reset();
        NetPlayerInfoManager::Clear();
        NetManager::SetLocalUserID(0);
        NetManager::Destroy();
        GetGameFrameState() = GameFrameState();
    }

    // A network manager with a session that this machine hosts or joins.
    static void StartSession(bool host) {
        NetManager::Create(&WorldTestNoGameState);
        NetManager::SetLocalUserID(1);
        NetManager::StartSession(host ? 1 : 2);
    }
};

using Calls = std::vector<std::string>;

Calls Concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The prepared render camera with a game render that exists and is active.
const Calls kPrepareCamera = {"gameplayCameraPreStep", "startVisibleInstanceJob", "gameplayRenderPrepare"};
// The FX views with the test's step (stepCopy 1.5: 0.05 s), the player at (1, 2, 3) in unit 7 and 5 world
// updates.
const Calls kEffectsView = {"worldFxStep(0.05,5)", "fxPlayerStep(0.05,player)", "fxSetView(0)",
                            "fxUpdateQueuedDrawables", "fxParticleStep(0.05,1 2 3,7,5)"};
const Calls kEffectsViewLate = {"fxSetView(1)", "fxLateStep(0)"};

// The full update with the test's steps (step 1.25, stepSeconds 0.04, unscaled seconds 0.05).
Calls FullUpdateCalls(bool aiChain, bool deathReset) {
    Calls ai16 = aiChain ? Calls{"setParallelQueryMode(true)", "startAiJob"} : Calls{};
    Calls ai29 = aiChain ? Calls{"waitAiJob", "setParallelQueryMode(false)"} : Calls{};
    Calls death = deathReset ? Calls{"deathReset"} : Calls{};
    return Concat({
        {"waitVisibilityJobs", "processLinkRequests", "setBirthBudget(2000)", "updateStreamUnits",
         "streamFocusUpdate", "streamUpdateWorldRelocation",
         "updateStreamLayerManager", "processInstanceBirths(2000)", "stepNamedValueLoader(true)"},
        death,
        {"updateTimelineInstances", "updateFrameRateMonitor", "updateFrameRateAdaptation(0.04)",
         "setParallelQueryMode(true)", "startPlayerJobs", "setParallelQueryMode(true)",
         "startCollisionQueryJobs", "updateFxManager"},
        ai16,
        {"waterVolumeComponents(1.25)"},
        kPrepareCamera,
        {"paperdollComponents"},
        kEffectsView,
        {"storePreviousTransforms", "interactComponents", "interactableComponents", "fluidVolumeComponents",
         "updateFxComponents", "waitCollisionQueryJobs", "setParallelQueryMode(false)",
         "updatePlayerWeaponUse", "setParallelQueryMode(false)"},
        ai29,
        {"healthComponents",
         "portableComponents",
         "markupDetectionComponents",
         "npcThreatUpdate(0.04)",
         "squadControllerComponents(0.04)",
         "obstacleComponents",
         "runAiPlanner",
         "controllerComponents(0.04)",
         "updatePlayerCamera",
         "startStateControlJobs",
         "stateControlComponents",
         "markupDetectionComponents",
         "updatePlayerMotion",
         "startAnimJobs",
         "startIKJobs",
         "updateInstances",
         "updatePlayerAnimationHost",
         "weaponComponents",
         "projectileComponents",
         "fluidContainerComponents",
         "ragdollBindingComponents",
         "tickEvents(0.04,0.05)",
         "npcPostTransform(Post Rebuild Transforms,0)",
         "proxyComponents",
         "ragdollComponents",
         "bodyDragComponents",
         "dynamicTreeComponents",
         "physicsAttachComponents",
         "outfitComponents",
         "buffComponents",
         "physicsWorldClearFrameFlags",
         "multibodyBeginSubSteps(1.25)",
         "pumpUiEvents",
         "updateWorldDrawableSurfaces",
         "boneParamStateComponents",
         "updateWorldNamedValues",
         "sensibleComponents",
         "progressionStateComponents",
         "inventoryMemberComponents",
         "navigationAttachedComponents",
         "capabilitiesComponents",
         "valueFollowerComponents",
         "netSyncComponents",
         "renderVolumeComponents(0)",
         "renderVolumeComponents(1)",
         "renderVolumeComponents(2)",
         "multibodySubStep(1.25)",
         "updateDialogue(0.05)",
         "updateBarks",
         "updateSoundGameObjects",
         "updateSoundEmitters",
         "updateSoundParameters",
         "updateSoundStates",
         "flammableComponents",
         "multibodySubStepsRemaining(1.25)",
         "multibodyStartContactJobs",
         "runComponentManagerUpdates",
         "physicsWorldStep(1.25)",
         "multibodyFinishStep",
         "destructibleComponents",
         "shatterableComponents",
         "rigidbodyComponents",
         "multibodyClearBookkeeping",
         "renderVolumeComponentsLate",
         "huntManager",
         "inventoryComponents",
         "projectileComponentsSecondPass",
         "healthComponentsDamage",
         "npcPostTransform(multibody,18)",
         "markupManagerSegmentUpdate",
         "waitAnimJobs",
         "ikSecondPass",
         "instancePostUpdate",
         "npcPass",
         "navigationObjects",
         "streamInstanceBookkeeping",
         "instanceFrameBookkeeping",
         "startClothJobs(false)",
         "aiSegmentTests",
         "multibodyWaitJobs",
         "aiObstacles",
         "npcMovers(0.04)",
         "navigationUpdate(0.04,-1)",
         "updateActionGraphs",
         "updateTimelines",
         "updateSpawnerComponents",
         "saveUpdate",
         "placementQueue",
         "movesetProfileComponents",
         "sectionLoadingStep(0)",
         "helicopterComponents",
         "waitClothJobs",
         "clothPostStep",
         "flushActionGraphs",
         "updatePhotoModeSession",
         "updateCameraManager",
         "playerLateUpdate",
         "refreshGameRenderViewData",
         "fxResetCamera"},
        kEffectsView,
        kEffectsViewLate,
        {"updateTimelinesLate",
         "updateStreamComponents",
         "p2pCommunicationMarkerComponents",
         "p2pCommunicationComponents",
         "updateEyeTrackingFocus",
         "survivalInstinctRenderPass",
         "survivalInstinctComponents",
         "drawableFadeComponents",
         "seeThroughComponents",
         "dynamicMarkupComponents",
         "updateDynamicLights",
         "materialSwapComponents",
         "updateWorldLights(true)",
         "dynamicHairDrawables",
         "checkpointComponents",
         "movieInstancesLateUpdate",
         "finishAnimPool",
         "animParallelPass",
         "physicsAttachComponentsSecondPass",
         "multibodyLateStep",
         "syncSceneFrameBlock",
         "updateWeather",
         "updateCorpseGroups",
         "updateMissionObjectives",
         "updatePlayerNotifications",
         "updateWorldState",
         "streamEndOfUpdate(true)",
         "fxEndOfFrame",
         "updateFileSystem"},
    });
}

// What UpdateWorld runs around the mode's update; the frame step shows only while the clocks advance.
Calls WorldFrame(const Calls& body, bool frameStepShows) {
    return Concat({{"updateMarkupManager", "updateAllInputDevices(false)"},
                   body,
                   {"pumpResourceLoading", "updateGameRenderView", "releaseQueuedResources"},
                   frameStepShows ? Calls{"FrameStep"} : Calls{},
                   {"updateCrashAnnotations", "checkControllerConnection"}});
}

// Every frame variant through UpdateWorld: the exact order of the calls.
TEST_F(GameloopWorldTest, EachLoopModeRunsItsServicesInOrder) {
    // The mode dispatch's opening: the pause manager's update (5 world updates ran, the fades are at rest),
    // then the still-world flag.
    auto byMode = [](uint8_t mode, bool still, const Calls& body) {
        return Concat(
            {{"updatePauseManager", "setWorldStill(" + WorldBool(still) + "," + std::to_string(mode) + ")"},
             body});
    };
    const Calls photoCommon =
        Concat({{"pumpUiEvents", "tickEvents(0,0.05)"},
                kPrepareCamera,
                {"updateControllerComponent", "updatePhotoModeSession", "updateInstanceDrawables"}});
    struct Case {
        const char* name;
        uint8_t mode;
        bool reduced;
        float photoStep;
        bool aiChain;
        bool deathReset;
        Calls expected;
    };
    const Case cases[] = {
        {"running", LoopMode_Running, false, 0, true, true,
         WorldFrame(byMode(0, false, FullUpdateCalls(true, true)), true)},
        {"photo step, no AI chain", LoopMode_PhotoStep, false, 0, false, false,
         WorldFrame(byMode(7, false, FullUpdateCalls(false, false)), true)},
        {"paused", LoopMode_Paused, false, 0, true, false,
         WorldFrame(byMode(2, true,
                           {"pumpUiEvents", "saveUpdate", "streamPausedUpdate", "tickEvents(0,0.05)",
                            "updateFrameRateAdaptation(0)", "streamEndOfUpdate(false)"}),
                    false)},
        {"frozen", LoopMode_Frozen, false, 0, true, false,
         WorldFrame(byMode(4, true,
                           Concat({{"pumpUiEvents", "tickEvents(0,0.05)"},
                                   kPrepareCamera,
                                   {"updateActionGraphs", "flushActionGraphs", "updateCameraManager",
                                    "streamEndOfUpdate(false)"}})),
                    false)},
        {"photo mode standing", LoopMode_PhotoMode, false, 0, true, false,
         WorldFrame(byMode(6, true,
                           Concat({photoCommon,
                                   {"fxSetPhotoModeCamera", "clothPostStep", "updateFrameRateAdaptation(0)",
                                    "streamEndOfUpdate(false)"}})),
                    false)},
        {"photo mode stepping", LoopMode_PhotoMode, false, 0.5f, true, false,
         WorldFrame(byMode(6, true,
                           Concat({photoCommon,
                                   {"markInstanceForRedraw", "dynamicHairDrawables", "startClothJobs(true)",
                                    "fxSetPhotoModeCamera", "waitClothJobs", "clothPostStep",
                                    "updateFrameRateAdaptation(0)", "streamEndOfUpdate(false)"}})),
                    false)},
        {"reduced while paused", LoopMode_Paused, true, 0, true, false,
         WorldFrame({"instanceFrameBookkeeping", "startIKJobs", "streamEndOfUpdate(false)"}, false)},
        {"reduced while running", LoopMode_Running, true, 0, true, false,
         WorldFrame(Concat({{"setWorldStill(false,0)", "pumpPendingStreamLayers(0)",
                             "clearStreamUnitFrameFlags", "updateFxComponents"},
                            kEffectsView,
                            {"updateActionGraphs", "flushActionGraphs", "runComponentManagerUpdates"},
                            kEffectsViewLate,
                            {"npcThreatUpdate(0.04)", "squadControllerComponents(0.04)",
                             "controllerComponents(0.04)", "obstacleComponents", "weaponComponents",
                             "projectileComponents", "fluidContainerComponents", "updateSpawnerComponents",
                             "outfitComponents", "buffComponents"},
                            kPrepareCamera,
                            {"updateStreamComponents",
                             "updateInstances",
                             "flammableComponents",
                             "valueFollowerComponents",
                             "netSyncComponents",
                             "processInstanceBirths(0)",
                             "updateInstanceHierarchy",
                             "physicsWorldStep(1.25)",
                             "multibodyFinishStep",
                             "instancePostUpdate",
                             "streamInstanceBookkeeping",
                             "instanceFrameBookkeeping",
                             "startClothJobs(false)",
                             "startIKJobs",
                             "updateCameraManager",
                             "waitClothJobs",
                             "clothPostStep",
                             "waitAnimJobs",
                             "ikSecondPass",
                             "finishAnimPool",
                             "animParallelPass",
                             "fxEndOfFrame",
                             "paperdollComponents",
                             "updateWorldLights(false)",
                             "streamEndOfUpdate(false)"}}),
                    true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        GameFrameState& state = GetGameFrameState();
        state.loopMode = c.mode;
        state.flags = c.reduced ? FrameFlagReducedUpdate : 0;
        state.flags2 = FrameFlag2WorldUpdated;
        state.loopFlags2 = c.deathReset ? LoopFlag2DeathReset : 0;
        s_worldAnswers.photoStep = c.photoStep;
        s_worldAnswers.aiChain = c.aiChain;

        EXPECT_TRUE(Gameloop::UpdateWorld());
        EXPECT_EQ(s_worldCalls, c.expected);
        EXPECT_EQ(state.worldUpdateCount, 6u);
        EXPECT_EQ(state.flags2 & FrameFlag2WorldUpdated, 0u);
        EXPECT_EQ(state.loopFlags2 & LoopFlag2DeathReset, 0u);
    }
}

TEST_F(GameloopWorldTest, WorldUpdateAnswersTheControllerCheckAndSkipsWhatIsNotConnected) {
    s_worldAnswers.controllerConnection = false;
    EXPECT_FALSE(Gameloop::UpdateWorld());

    // With nothing connected every step is skipped; the frame is still counted and measured.
    SetWorldServices(WorldServices());
    GameFrameState& state = GetGameFrameState();
    const uint32_t realTime = state.realTimeMs;
    EXPECT_FALSE(Gameloop::UpdateWorld());
    EXPECT_EQ(state.worldUpdateCount, 7u);
    EXPECT_GT(state.realTimeMs, realTime);
}

TEST_F(GameloopWorldTest, LevelChangeRequestsStartTheChangeOnce) {
    struct Case {
        bool loopFlag;
        bool savedRequest;
        bool expected;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        SetUp();
        GameFrameState& state = GetGameFrameState();
        state.loopMode = LoopMode_Paused;
        state.loopFlags = c.loopFlag ? LoopFlagResetRequest : 0;
        s_worldAnswers.savedLevelChange = c.savedRequest;
        Gameloop::UpdateWorldByMode();
        const bool began = !s_worldCalls.empty() && s_worldCalls.front() == "beginLevelChange(1)";
        EXPECT_EQ(began, c.expected) << c.loopFlag << c.savedRequest;
        EXPECT_EQ(state.loopFlags & LoopFlagResetRequest, 0u);
    }
}

// The game time grows by stepMs except while paused or under the clock hold; the still-world flag follows
// the mode (and in the reduced update its own list of modes).
TEST_F(GameloopWorldTest, GameTimeAndStillWorldFollowTheMode) {
    struct Case {
        uint8_t mode;
        bool reduced;
        bool hold;
        uint32_t gameTimeGrowth;
        const char* still; // null: the flag is not set
    };
    const Case cases[] = {
        {0, false, false, 33, "setWorldStill(false,0)"}, {0, false, true, 0, "setWorldStill(false,0)"},
        {1, false, false, 33, "setWorldStill(true,1)"},  {2, false, false, 0, "setWorldStill(true,2)"},
        {3, false, false, 33, "setWorldStill(true,3)"},  {4, false, false, 33, "setWorldStill(true,4)"},
        {4, false, true, 0, "setWorldStill(true,4)"},    {5, false, false, 33, "setWorldStill(false,5)"},
        {6, false, false, 33, "setWorldStill(true,6)"},  {7, false, false, 33, "setWorldStill(false,7)"},
        {0, true, false, 33, "setWorldStill(false,0)"},  {0, true, true, 0, "setWorldStill(false,0)"},
        {1, true, false, 33, "setWorldStill(true,1)"},   {2, true, false, 0, nullptr},
        {3, true, false, 33, "setWorldStill(true,3)"},   {4, true, false, 33, "setWorldStill(true,4)"},
        {5, true, false, 33, "setWorldStill(false,5)"},  {6, true, false, 33, "setWorldStill(true,6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.reduced ? " reduced" : "") + (c.hold ? " held" : ""));
        SetUp();
        GameFrameState& state = GetGameFrameState();
        state.loopMode = c.mode;
        state.loopFlags2 = c.hold ? LoopFlag2GameClockHold : 0;
        state.gameTimeMs = 1000;
        if (c.reduced) {
            Gameloop::ReducedUpdate();
        } else {
            Gameloop::UpdateWorldByMode();
        }
        EXPECT_EQ(state.gameTimeMs, 1000 + c.gameTimeGrowth);
        Calls still;
        for (const std::string& call : s_worldCalls) {
            if (call.rfind("setWorldStill", 0) == 0) {
                still.push_back(call);
            }
        }
        EXPECT_EQ(still, c.still != nullptr ? Calls{c.still} : Calls{});
    }
}

TEST_F(GameloopWorldTest, ClockHoldSkipsTheReducedUpdatesUnitAndPostUpdateSteps) {
    GetGameFrameState().loopFlags2 = LoopFlag2GameClockHold;
    Gameloop::ReducedUpdate();
    for (const char* skipped :
         {"clearStreamUnitFrameFlags", "instancePostUpdate", "streamInstanceBookkeeping"}) {
        EXPECT_EQ(std::count(s_worldCalls.begin(), s_worldCalls.end(), skipped), 0) << skipped;
    }
    EXPECT_EQ(std::count(s_worldCalls.begin(), s_worldCalls.end(), "instanceFrameBookkeeping"), 1);
}

TEST_F(GameloopWorldTest, FullUpdateBirthBudgetFollowsTheMovie) {
    for (const bool movie : {false, true}) {
        SetUp();
        s_worldAnswers.movie = movie;
        Gameloop::FullUpdate();
        const std::string budget = movie ? "10000" : "2000";
        EXPECT_EQ(s_worldCalls[2], "setBirthBudget(" + budget + ")");
        EXPECT_EQ(s_worldCalls[7], "processInstanceBirths(" + budget + ")");
    }
}

// Every parallel-query entry is left again within the frame, with and without the AI chain.
TEST_F(GameloopWorldTest, FullUpdateLeavesEveryParallelQueryLevelItEntered) {
    for (const bool ai : {false, true}) {
        SetUp();
        s_worldAnswers.aiChain = ai;
        Gameloop::FullUpdate();
        int depth = 0;
        int deepest = 0;
        for (const std::string& call : s_worldCalls) {
            depth += call == "setParallelQueryMode(true)"    ? 1
                     : call == "setParallelQueryMode(false)" ? -1
                                                             : 0;
            EXPECT_GE(depth, 0);
            deepest = std::max(deepest, depth);
        }
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(deepest, ai ? 3 : 2);
    }
}

TEST_F(GameloopWorldTest, CameraAndPhotoRowsFollowTheirConditions) {
    struct Case {
        bool photoSession;
        bool vr;
        int32_t menuState;
        bool cameraChanged;
        int photoUpdates;
        int cameraUpdates;
        int effectsViews;
    };
    const Case cases[] = {
        {true, false, -3, true, 1, 1, 2},
        {false, false, -3, false, 0, 1, 1},
        {false, true, -3, false, 0, 1, 1}, // VR alone keeps the camera
        {false, false, Gameloop::MenuStateCollectibleRelicViewer, false, 0, 1, 1}, // so does the viewer alone
        {false, true, Gameloop::MenuStateCollectibleRelicViewer, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        s_worldAnswers.photoSession = c.photoSession;
        s_worldAnswers.vr = c.vr;
        s_worldAnswers.currentMenuState = c.menuState;
        s_worldAnswers.cameraChanged = c.cameraChanged;
        Gameloop::FullUpdate();
        EXPECT_EQ(std::count(s_worldCalls.begin(), s_worldCalls.end(), "updatePhotoModeSession"),
                  c.photoUpdates);
        EXPECT_EQ(std::count(s_worldCalls.begin(), s_worldCalls.end(), "updateCameraManager"),
                  c.cameraUpdates);
        EXPECT_EQ(std::count(s_worldCalls.begin(), s_worldCalls.end(), "fxSetView(0)"), c.effectsViews);
        EXPECT_EQ(std::count(s_worldCalls.begin(), s_worldCalls.end(), "fxResetCamera"),
                  c.cameraChanged ? 1 : 0);
    }
}

// A co-op client runs neither the NPC movers, the navigation nor the spawners; the host and a machine
// without a session run all three.
TEST_F(GameloopWorldTest, CoopClientSkipsMoversNavigationAndSpawners) {
    enum Session { None, Host, Client };
    for (const Session session : {None, Host, Client}) {
        SetUp();
        if (session != None) {
            StartSession(session == Host);
        }
        Gameloop::FullUpdate();
        const int expected = session == Client ? 0 : 1;
        for (const char* call : {"npcMovers(0.04)", "navigationUpdate(0.04,-1)", "updateSpawnerComponents"}) {
            EXPECT_EQ(std::count(s_worldCalls.begin(), s_worldCalls.end(), call), expected)
                << call << " session " << session;
        }
    }
}

// The pause-menu and status-screen rules, one changed condition per case from a frame where the request
// is granted.
TEST_F(GameloopWorldTest, PauseMenuAndStatusScreenOpenOnlyWhenEveryRuleHolds) {
    const std::string pauseMenu = "pushMenuState(39,-1)";
    const std::string status = "pushMenuState(86,-1)";
    struct Case {
        const char* name;
        void (*change)();
        bool statusRequest;   // the status action instead of the pause action
        std::string expected; // the menu or benchmark call, empty: none
    };
    const Case cases[] = {
        {"pause granted", [] {}, false, pauseMenu},
        {"benchmark run ends instead", [] { s_worldAnswers.benchmark = true; }, false,
         "endBenchmarkRun(true)"},
        {"before the first world update", [] { GetGameFrameState().worldUpdateCount = 0; }, false, ""},
        {"first fade rising", [] { s_worldAnswers.rampActive[9] = true; }, false, ""},
        {"second fade rising", [] { s_worldAnswers.rampActive[10] = true; }, false, ""},
        {"pause requested", [] { qel::GetPauseManager()->RequestPause(nullptr, 1, "t"); }, false, ""},
        {"paused",
         [] {
             qel::GetPauseManager()->RequestPause(nullptr, 1, "t");
             qel::GetPauseManager()->Update();
         },
         false, ""},
        {"loop mode 1", [] { GetGameFrameState().loopMode = 1; }, false, ""},
        {"photo mode", [] { GetGameFrameState().loopMode = LoopMode_PhotoMode; }, false, ""},
        {"menuing", [] { s_worldAnswers.gameState = Gameloop::GameState_Menuing; }, false, ""},
        {"pause menu disabled", [] { UiMenuStateManager::Get().pauseMenuEnabled = false; }, false, ""},
        {"campsite", [] { s_worldAnswers.campsite = true; }, false, ""},
        {"status screen shown", [] { s_worldAnswers.statusScreen = true; }, false, ""},
        {"challenge results", [] { s_worldAnswers.challengeResults = true; }, false, ""},
        {"blocking widget", [] { s_worldAnswers.blockingWidget = true; }, false, ""},
        {"challenge loadout",
         [] {
             s_worldAnswers.challengeRunning = true;
             s_worldAnswers.challengeState = 4;
         },
         false, ""},
        {"challenge running state 6",
         [] {
             s_worldAnswers.challengeRunning = true;
             s_worldAnswers.challengeState = 6;
         },
         false, pauseMenu},
        {"state 4 without a running challenge", [] { s_worldAnswers.challengeState = 4; }, false, pauseMenu},
        {"modal dialog", [] { s_worldAnswers.modalDialog = true; }, false, ""},
        {"dead player", [] { s_worldAnswers.health = 0; }, false, ""},
        {"no health component", [] { s_worldAnswers.hasHealth = false; }, false, ""},
        {"dead player in a co-op session",
         [] {
             s_worldAnswers.health = 0;
             StartSession(true);
         },
         false, pauseMenu},
        {"negative controller index", [] { s_worldAnswers.record.controllerIndex = -1; }, false, ""},
        {"no controller record", [] { s_worldAnswers.controllerRecord = false; }, false, ""},
        {"no local player", [] { s_worldAnswers.localPlayer = false; }, false, ""},
        {"status granted", [] {}, true, status},
        {"status with the pause action too", [] { s_worldAnswers.record.pause = true; }, true, pauseMenu},
        {"status blocked by its action", [] { s_worldAnswers.record.blocking = true; }, true, ""},
        {"status not allowed", [] { s_worldAnswers.canOpenStatus = false; }, true, ""},
        {"status during a benchmark", [] { s_worldAnswers.benchmark = true; }, true, ""},
        {"status in the campsite", [] { s_worldAnswers.campsite = true; }, true, ""},
        {"status under a blocking widget", [] { s_worldAnswers.blockingWidget = true; }, true, ""},
        {"status while a fade moves", [] { s_worldAnswers.rampActive[9] = true; }, true, status},
        {"status in a challenge loadout",
         [] {
             s_worldAnswers.challengeRunning = true;
             s_worldAnswers.challengeState = 4;
         },
         true, status},
        {"status while paused",
         [] {
             qel::GetPauseManager()->RequestPause(nullptr, 1, "t");
             qel::GetPauseManager()->Update();
         },
         true, ""},
        {"status in menuing", [] { s_worldAnswers.gameState = Gameloop::GameState_Menuing; }, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s_worldAnswers.record.pause = !c.statusRequest;
        s_worldAnswers.record.status = c.statusRequest;
        // Hold the pause manager's update out of the way: its rule is tested on its own.
        s_worldAnswers.rampValue[9] = 1.0f;
        c.change();
        Gameloop::CheckPauseMenuRequests();
        EXPECT_EQ(s_worldCalls, c.expected.empty() ? Calls{} : Calls{c.expected});
    }
}

TEST_F(GameloopWorldTest, PauseManagerUpdatesWhenItsRuleHolds) {
    struct Case {
        const char* name;
        int32_t gameState;
        uint8_t mode;
        uint32_t worldUpdates;
        float fade9;
        float fade10;
        bool fade10Reached;
        bool expected;
    };
    const Case cases[] = {
        {"first frame", Gameloop::GameState_Playing, 0, 0, 0, 0, false, false},
        {"fades at rest", Gameloop::GameState_Playing, 0, 1, 0, 0, false, true},
        {"first fade up", Gameloop::GameState_Playing, 0, 1, 50, 0, false, false},
        {"second fade up", Gameloop::GameState_Playing, 0, 1, 0, 50, true, false},
        {"menuing paused", Gameloop::GameState_Menuing, 2, 0, 50, 50, false, true},
        {"menuing running", Gameloop::GameState_Menuing, 0, 0, 50, 50, false, false},
        {"playing paused, fade done", Gameloop::GameState_Playing, 2, 0, 0, 100, true, true},
        {"playing paused, fade moving", Gameloop::GameState_Playing, 2, 0, 0, 60, false, false},
        {"loading paused", Gameloop::GameState_Loading, 2, 0, 0, 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s_worldAnswers.localPlayer = false;
        s_worldAnswers.gameState = c.gameState;
        GetGameFrameState().loopMode = c.mode;
        GetGameFrameState().worldUpdateCount = c.worldUpdates;
        s_worldAnswers.rampValue[9] = c.fade9;
        s_worldAnswers.rampValue[10] = c.fade10;
        s_worldAnswers.rampReached[10] = c.fade10Reached;
        Gameloop::CheckPauseMenuRequests();
        EXPECT_EQ(s_worldCalls, c.expected ? Calls{"updatePauseManager"} : Calls{});
    }
}

TEST_F(GameloopWorldTest, ProjectionOfOneView) {
    qel::Matrix p;
    ASSERT_TRUE(Gameloop::BuildEffectsProjection(3.14159265f / 2.0f, 2.0f, 1.0f, 101.0f, p));
    const float expected[4][4] = {{0.5f, 0, 0, 0}, {0, 1.0f, 0, 0}, {0, 0, 1.01f, 1.0f}, {0, 0, -1.01f, 0}};
    for (int r = 0; r < 4; ++r) {
        const float row[4] = {p[r].x, p[r].y, p[r].z, p[r].w};
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(row[c], expected[r][c], 1e-5f) << r << "," << c;
        }
    }
    qel::Matrix untouched;
    EXPECT_FALSE(Gameloop::BuildEffectsProjection(1.0f, 0.0f, 1.0f, 100.0f, untouched));
    EXPECT_FALSE(Gameloop::BuildEffectsProjection(0.0f, 1.0f, 1.0f, 100.0f, untouched));
    EXPECT_FALSE(Gameloop::BuildEffectsProjection(1.0f, 1.0f, 5.0f, 5.0f, untouched));
    EXPECT_EQ(untouched[0].x, 1.0f);
}

// The FX views: the level-of-detail scale (the active camera's field of view in view 0 only), the
// view-projection of the camera at (10, 20, 30) and what the views pass on.
TEST_F(GameloopWorldTest, EffectsViewsHandTheFxSystemTheCameraView) {
    s_worldAnswers.view.fov = 3.14159265f / 2.0f; // half-tangent 1
    s_worldAnswers.activeCamera = true;
    s_worldAnswers.activeCameraFov = 3.14159265f / 4.0f; // tangent 1
    Gameloop::UpdateEffectsView();
    Gameloop::UpdateEffectsViewLate();
    ASSERT_EQ(s_worldFxViews.size(), 2u);
    const WorldFxView& first = s_worldFxViews[0];
    EXPECT_EQ(first.viewIndex, 0);
    EXPECT_NEAR(first.lodScale, 192.0f, 1e-3f);
    EXPECT_EQ(first.nearPlane, 1.0f);
    EXPECT_EQ(first.aspect, 2.0f);
    EXPECT_EQ(first.cameraState, &s_worldCameraState);
    EXPECT_EQ(first.cameraPosition, (qel::Vector3{10.0f, 20.0f, 30.0f, 0.0f}));
    // The translation row of (view x projection): (-10, -20, -30, 1) through the projection.
    EXPECT_NEAR(first.viewProjection[3].x, -5.0f, 1e-4f);
    EXPECT_NEAR(first.viewProjection[3].y, -20.0f, 1e-4f);
    EXPECT_NEAR(first.viewProjection[3].z, -30.0f * 1.01f - 1.01f, 1e-3f);
    EXPECT_NEAR(first.viewProjection[3].w, -30.0f, 1e-4f);
    EXPECT_NEAR(first.viewProjection[0].x, 0.5f, 1e-6f);
    EXPECT_NEAR(first.viewProjection[2].w, 1.0f, 1e-6f);
    // tan(90 degrees) is huge: the late view's scale is close to 0.
    EXPECT_EQ(s_worldFxViews[1].viewIndex, 1);
    EXPECT_NEAR(s_worldFxViews[1].lodScale, 0.0f, 1e-3f);

    // Without a usable view the FX view is not set; the steps that do not need it still run.
    SetUp();
    s_worldAnswers.view.aspect = 0.0f;
    s_worldAnswers.localPlayer = false;
    Gameloop::UpdateEffectsView();
    EXPECT_EQ(s_worldCalls, (Calls{"worldFxStep(0.05,5)", "fxPlayerStep(0.05,none)",
                                   "fxUpdateQueuedDrawables", "fxParticleStep(0.05,0 0 0,0,5)"}));
}

TEST_F(GameloopWorldTest, RenderCameraPreparationNeedsTheGameRender) {
    struct Case {
        bool exists;
        bool active;
        Calls expected;
    };
    const Case cases[] = {
        {true, true, kPrepareCamera},
        {true, false, {"gameplayCameraPreStep"}},
        {false, true, {"startVisibleInstanceJob", "gameplayRenderPrepare"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        s_worldAnswers.gameRender = c.exists;
        s_worldAnswers.renderActive = c.active;
        Gameloop::PrepareRenderCamera();
        EXPECT_EQ(s_worldCalls, c.expected);
    }
}

// A small player list for the root motion: each player's instance moves by its channel offset and turns
// by the rotation offset; the channel position follows what was applied.
struct WorldTestPlayer {
    Instance instance;
    bool holds = false;
    bool parent = false;
    uint32_t animFlags = 0;
    int32_t rootState = 2;
    qel::Vector3 position;
    qel::Vector3 rotation{0.5f, 0.25f, 0.125f, 0.0f};
    qel::Vector3 channelOffset;
    qel::Vector3 channelPosition;
    qel::Vector3 ownOffset;
    bool rebuilt = false;
    qel::Matrix change;
    std::vector<std::string> calls;
};

std::vector<WorldTestPlayer*> s_worldPlayers;

// The list hands out its entries as opaque player pointers; instances are found by address.
WorldTestPlayer& WorldTestPlayerOf(Player* player) {
    return *reinterpret_cast<WorldTestPlayer*>(player);
}

WorldTestPlayer& WorldTestPlayerOf(Instance* instance) {
    for (WorldTestPlayer* player : s_worldPlayers) {
        if (&player->instance == instance) {
            return *player;
        }
    }
    ADD_FAILURE() << "an instance that is not a listed player's";
    return *s_worldPlayers.front();
}

void InstallRootMotionServices() {
    WorldServices s = GetWorldServices();
    s.getPlayerCount = [] { return static_cast<uint32_t>(s_worldPlayers.size()); };
    s.getPlayer = [](uint32_t i) { return reinterpret_cast<Player*>(s_worldPlayers[i]); };
    s.getPlayerInstance = [](Player* p) { return &WorldTestPlayerOf(p).instance; };
    s.hasHeldObject = [](Player* p) { return WorldTestPlayerOf(p).holds; };
    s.getAnimFlags = [](Instance* i) { return WorldTestPlayerOf(i).animFlags; };
    s.getAnimRootState = [](Instance* i) { return WorldTestPlayerOf(i).rootState; };
    s.hasLiveParent = [](Instance* i) { return WorldTestPlayerOf(i).parent; };
    s.detachHeldInstance = [](Player* p) { WorldTestPlayerOf(p).calls.push_back("detach"); };
    s.attachHeldInstance = [](Player* p) { WorldTestPlayerOf(p).calls.push_back("attach"); };
    s.getChannelPosition = [](Player* p, int32_t, qel::Vector3* out) {
        *out = WorldTestPlayerOf(p).channelPosition;
        return true;
    };
    s.getInstanceTransform = [](Instance* i, qel::Vector3* position, qel::Vector3* rotation) {
        *position = WorldTestPlayerOf(i).position;
        *rotation = WorldTestPlayerOf(i).rotation;
        return true;
    };
    s.accumulateChannelOffset = [](Player* p, qel::Vector3* offset, int32_t) {
        EXPECT_EQ(*offset, qel::Vector3{}); // starts from a zero vector
        *offset = *offset + WorldTestPlayerOf(p).channelOffset;
    };
    s.applyPositionOffset = [](Player* p, const qel::Vector3& offset, int32_t) {
        WorldTestPlayer& t = WorldTestPlayerOf(p);
        t.position = t.position + offset;
        t.channelPosition = t.channelPosition + offset;
    };
    s.applyRotationOffset = [](Player* p, const qel::Vector3& offset, int32_t) {
        WorldTestPlayer& t = WorldTestPlayerOf(p);
        t.rotation = t.rotation + offset;
        t.calls.push_back("turn " + WorldNumber(offset.x) + " " + WorldNumber(offset.y) + " " +
                          WorldNumber(offset.z));
    };
    s.addPlayerOffset = [](Player* p, const qel::Vector3& offset) {
        WorldTestPlayerOf(p).ownOffset = WorldTestPlayerOf(p).ownOffset + offset;
    };
    s.rebuildTransforms = [](Instance* i, const qel::Matrix& change) {
        WorldTestPlayerOf(i).rebuilt = true;
        WorldTestPlayerOf(i).change = change;
    };
    SetWorldServices(s);
}

TEST_F(GameloopWorldTest, RootMotionMovesTheFlaggedPlayersByTheirChannel) {
    struct Case {
        const char* name;
        bool flagged;
        bool fromPhysics;
        bool holds;
        bool parent;
        uint32_t animFlags;
        int32_t rootState;
        float moveX;
        bool moves;
        bool rebuilt;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"animation moves and rebuilds",
         true,
         false,
         false,
         false,
         0x08,
         2,
         2.0f,
         true,
         true,
         {"turn 0 0 0"}},
        {"animation flag 4", true, false, false, false, 0x04, 2, 2.0f, true, true, {"turn 0 0 0"}},
        {"small move is not rebuilt", true, false, false, false, 0x08, 2, 0.5f, true, false, {"turn 0 0 0"}},
        {"other root state is not rebuilt",
         true,
         false,
         false,
         false,
         0x08,
         1,
         2.0f,
         true,
         false,
         {"turn 0 0 0"}},
        {"no animation flag", true, false, false, false, 0x10, 2, 2.0f, false, false, {}},
        {"instance not flagged", false, false, false, false, 0x08, 2, 2.0f, false, false, {}},
        {"physics without a held object", true, true, false, false, 0x08, 2, 2.0f, false, false, {}},
        {"physics holding, no parent", true, true, true, false, 0, 2, 2.0f, true, true, {"turn 0 0 0"}},
        // The held object is detached while the parented player turns back to level.
        {"physics holding with a parent",
         true,
         true,
         true,
         true,
         0,
         2,
         0.0f,
         true,
         true,
         {"detach", "turn -0.5 -0.25 0", "attach"}},
        {"animation holding with a parent",
         true,
         false,
         true,
         true,
         0x08,
         2,
         2.0f,
         true,
         true,
         {"detach", "turn 0 0 0", "attach"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        InstallRootMotionServices();
        WorldTestPlayer player;
        player.instance.m_flags = c.flagged ? Gameloop::RootMotionInstanceFlag : 0x20;
        player.holds = c.holds;
        player.parent = c.parent;
        player.animFlags = c.animFlags;
        player.rootState = c.rootState;
        player.position = qel::Vector3{1.0f, 1.0f, 1.0f, 0.0f};
        player.channelOffset = qel::Vector3{c.moveX, 0.0f, 0.0f, 0.0f};
        s_worldPlayers = {&player};
        Gameloop::ApplyPlayerRootMotion(c.fromPhysics ? 2 : 4, "label", c.fromPhysics);
        s_worldPlayers.clear();

        EXPECT_EQ(player.calls, c.calls);
        EXPECT_EQ(player.position.x, c.moves ? 1.0f + c.moveX : 1.0f);
        EXPECT_EQ(player.ownOffset.x, c.moves ? c.moveX : 0.0f);
        EXPECT_EQ(player.rebuilt, c.rebuilt);
        if (c.rebuilt && c.moveX != 0.0f && !c.parent) {
            // Unturned: the change is the move alone.
            EXPECT_NEAR(player.change[3].x, c.moveX, 1e-5f);
            EXPECT_NEAR(player.change[3].y, 0.0f, 1e-5f);
            EXPECT_NEAR(player.change[0].x, 1.0f, 1e-5f);
        }
        if (c.rebuilt && c.parent && c.fromPhysics) {
            // Turned from (0.5, 0.25, 0.125) to (0, 0, 0.125) in place: old point maps to the new one.
            qel::Matrix oldWorld;
            qel::EulerXYZToMatrix(oldWorld, qel::Vector3{0.5f, 0.25f, 0.125f, 0.0f});
            qel::Matrix newWorld;
            qel::EulerXYZToMatrix(newWorld, qel::Vector3{0.0f, 0.0f, 0.125f, 0.0f});
            qel::Matrix mapped;
            qel::MatrixMultiply(mapped, player.change, oldWorld);
            for (int r = 0; r < 3; ++r) {
                EXPECT_NEAR(mapped[r].x, newWorld[r].x, 1e-5f);
                EXPECT_NEAR(mapped[r].y, newWorld[r].y, 1e-5f);
                EXPECT_NEAR(mapped[r].z, newWorld[r].z, 1e-5f);
            }
        }
    }
}

TEST_F(GameloopWorldTest, LocalPlayerInstanceIsTheLiveInstanceOfTheLocalPlayerInfo) {
    InstanceArray& instances = InstanceArray::Get();
    instances.Setup("world test");
    NetManager::SetLocalUserID(42);
    EXPECT_EQ(FindLocalPlayerInstance(), nullptr);
    NetPlayerInfo* info = NetPlayerInfoManager::AddPlayerInfo(42);
    EXPECT_EQ(FindLocalPlayerInstance(), nullptr); // no player bound
    Instance* instance = instances.Alloc();
    ASSERT_NE(instance, nullptr);
    info->BindPlayer(nullptr, instance);
    EXPECT_EQ(FindLocalPlayerInstance(), instance);
    NetPlayerInfoManager::AddPlayerInfo(7)->BindPlayer(nullptr, instance);
    NetManager::SetLocalUserID(43);
    EXPECT_EQ(FindLocalPlayerInstance(), nullptr); // another user's player
    NetManager::SetLocalUserID(42);
    // A freed slot no longer names the instance.
    instances.Free(instance);
    EXPECT_EQ(FindLocalPlayerInstance(), nullptr);
    instances.Clear();
}

// The connected placement entry answers an instance's world position and its own stream unit (no stream
// component here), and nothing for no instance.
TEST_F(GameloopWorldTest, TheConnectedPlacementEntryAnswersPositionAndUnit) {
    ConnectWorldServices();
    const WorldServices& connected = GetWorldServices();
    ASSERT_NE(connected.getInstancePlacement, nullptr);
    InstanceArray& instances = InstanceArray::Get();
    Instance* instance = instances.Alloc();
    ASSERT_NE(instance, nullptr);
    instance->m_position = qel::Vector3{1.0f, 2.0f, 3.0f, 1.0f};
    instance->m_streamUnitId = 7;
    qel::Vector3 position;
    int32_t unit = 0;
    EXPECT_TRUE(connected.getInstancePlacement(instance, &position, &unit));
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(unit, 7);
    unit = -1;
    EXPECT_FALSE(connected.getInstancePlacement(nullptr, &position, &unit));
    EXPECT_EQ(unit, -1);
    instances.Free(instance);
    instances.Clear();
}

TEST_F(GameloopWorldTest, ConnectingFillsTheExistingServicesAndKeepsTheOthers) {
    WorldServices installed;
    installed.updateWeather = [] { WorldRecord("kept"); };
    SetWorldServices(installed);
    ConnectWorldServices();
    const WorldServices& connected = GetWorldServices();
    EXPECT_EQ(connected.updateWeather, installed.updateWeather);
    EXPECT_EQ(connected.tickEvents, &EventSystem::Tick);
    EXPECT_EQ(connected.pumpResourceLoading, &Gameloop::PumpResourceLoading);
    EXPECT_EQ(connected.getLocalPlayerInstance, &FindLocalPlayerInstance);
    EXPECT_EQ(connected.updateAllInputDevices, &qel::UpdateAllInputDevices);
    EXPECT_EQ(connected.setWorldStill, &qel::SetWorldStill);
    EXPECT_EQ(connected.isGlobalRampActive, &qel::IsGlobalRampActive);
    EXPECT_EQ(connected.streamEndOfUpdate, &qel::StreamEndOfUpdate);
    EXPECT_EQ(connected.beginLevelChange, &Gameloop::BeginLevelChange);
    EXPECT_EQ(connected.isBenchmarkRunning, &qel::IsBenchmarkRunning);
    EXPECT_EQ(connected.endBenchmarkRun, &EndBenchmarkRun);

    // The connected pause-manager update and menu push reach the real managers.
    qel::GetPauseManager()->RequestPause(nullptr, 1, "t");
    connected.updatePauseManager();
    EXPECT_TRUE(qel::GetPauseManager()->IsPaused());
    connected.pushMenuState(Gameloop::MenuStatePause, Gameloop::MenuFadeDefault);
    EXPECT_EQ(UiMenuStateManager::Get().GetRequestedMenuState(), Gameloop::MenuStatePause);
}

} // namespace
