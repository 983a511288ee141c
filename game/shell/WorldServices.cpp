#include "game/shell/WorldServices.h"

#include "engine/anim/AnimationManager.h"
#include "engine/core/event/EventSystem.h"
#include "engine/files/FileSystem.h"
#include "engine/files/FileSystemChain.h"
#include "engine/fx/FxWorldState.h"
#include "engine/fx/GlobalRamps.h"
#include "engine/fx/MovieManager.h"
#include "engine/input/PlayerInput.h"
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/HealthComponent.h"
#include "engine/object/health/ArmourServices.h"
#include "engine/object/health/HealthServices.h"
#include "engine/stream/DynamicLight.h"
#include "engine/stream/MarkupManager.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/StreamRelocation.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/WorldLights.h"
#include "engine/stream/WorldScene.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/render/GameRender.h"
#include "game/shell/BenchmarkRun.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/Gameloop.h"
#include "game/shell/GameloopLevel.h"
#include "game/ui/NuiServices.h"
#include "game/ui/UiMenuStateManager.h"
#include "game/ui/UiWidgetManager.h"

namespace {

WorldServices s_worldServices;

void WorldServicesUpdatePauseManager() {
    if (qel::PauseManager* pauses = qel::GetPauseManager()) {
        pauses->Update();
    }
}

void WorldServicesPushMenuState(int32_t id, float fadeTime) {
    UiMenuStateManager::Get().PushMenuState(id, fadeTime);
}

bool WorldServicesGameRenderExists() {
    return GameRender::Get() != nullptr;
}

bool WorldServicesIsMoviePlaying() {
    return qel::MovieManager::Get().IsPlaying();
}

bool WorldServicesIsInCampsite() {
    return UiMenuStateManager::Get().IsInCampsite();
}

bool WorldServicesIsInStatusScreen() {
    return UiMenuStateManager::Get().IsInStatusScreen();
}

bool WorldServicesIsInChallengeBarrowResults() {
    return UiMenuStateManager::Get().IsInChallengeBarrowResults();
}

bool WorldServicesCanOpenStatusScreen() {
    return UiMenuStateManager::Get().CanOpenStatusScreen();
}

bool WorldServicesIsModalDialogShown() {
    return UiWidgetManager::GetInstance().modalDialogShown;
}

void WorldServicesUpdateStreamLayers() {
    if (qel::StreamLayerManager* layers = qel::GetStreamLayerManager()) {
        layers->UpdateFrame(0);
    }
}

// The reduced update's streaming step: births and removals, without the layer update.
void WorldServicesPumpPendingStreamLayers(uint32_t budgetUs) {
    if (qel::GetStreamLayerManager() != nullptr) {
        qel::StreamingStep(budgetUs, false, 0, false, false);
    }
}

void WorldServicesUpdateFileSystem() {
    if (qel::FileSystem* top = GetMultiFileSystem()) {
        top->Update();
    }
}

// The instance passes' view of the frame: the flags words, the steps and the viewer (the game render
// view's camera, else the local player). The world update calls the pass, so the pass flag is set.
void WorldServicesSetInstanceFrame() {
    const GameFrameState& state = GetGameFrameState();
    Instance::FrameInputs inputs = Instance::GetFrameInputs();
    inputs.gameFlags = state.flags | Instance::GameFlags_InstancePass;
    inputs.gameFlags2 = state.flags2;
    inputs.stepSeconds = state.world.stepSeconds;
    inputs.playerStepSeconds = state.world.unscaledStepSeconds;
    // The activation sweep tests the same viewer; no instance drawable reports its frames yet.
    static Instance::Viewer s_viewer;
    inputs.viewers = nullptr;
    inputs.viewerCount = 0;
    inputs.renderFrame = int32_t(state.frameCounter);
    WorldRenderView view;
    bool known = true;
    if (s_worldServices.getGameRenderView != nullptr && s_worldServices.getGameRenderView(&view)) {
        inputs.viewerPosition = view.cameraMatrix[3];
    } else if (const Instance* player = FindLocalPlayerInstance()) {
        inputs.viewerPosition = player->m_position;
    } else {
        known = false;
    }
    if (known) {
        s_viewer.position = inputs.viewerPosition;
        inputs.viewers = &s_viewer;
        inputs.viewerCount = 1;
    }
    Instance::SetFrameInputs(inputs);
}

void WorldServicesUpdateInstances() {
    WorldServicesSetInstanceFrame();
    Instance::UpdateAll();
}

void WorldServicesInstancePostUpdate() {
    Instance::RunPostUpdateList();
    Instance::RunLateList();
}

void WorldServicesInstanceFrameBookkeeping() {
    Instance::ApplyDeferredMoves();
    Instance::SweepActivationList();
    qel::HierarchyComponent::ProcessSiblingOrders();
}

// The removal budget and the removal queues (the budget applies when the world update gives one).
void WorldServicesSetRemovalBudget(uint32_t budgetUs) {
    Instance::SetRemovalBudget(int32_t(budgetUs));
}

void WorldServicesProcessRemovals(uint32_t budgetUs) {
    Instance::ProcessRemovalQueues(budgetUs != 0, false);
}

} // namespace

void SetWorldServices(const WorldServices& services) {
    s_worldServices = services;
}

const WorldServices& GetWorldServices() {
    return s_worldServices;
}

Instance* FindLocalPlayerInstance() {
    const NetPlayerInfo* info = NetPlayerInfoManager::FindPlayerInfo(NetManager::GetLocalUserID(), 0);
    Instance* instance = info != nullptr ? info->GetPlayerInstance() : nullptr;
    if (instance == nullptr || Instance::FromHandle(instance->GetHandle()) != instance) {
        return nullptr;
    }
    return instance;
}

// The effects' view of an instance: its world position and its stream unit; false for no instance.
bool WorldServicesGetInstancePlacement(Instance* instance, qel::Vector3* position, int32_t* unitId) {
    if (instance == nullptr) {
        return false;
    }
    *position = instance->m_position;
    *unitId = int32_t(Instance::GetStreamUnitId(instance));
    return true;
}

namespace {

// The markup manager's frame: the index takes in the markup that moved (start of the frame), a client's zip
// lines follow the host's list, and markup that moves with its owner follows the poses of the frame (after
// the animation).
void WorldServicesUpdateMarkupManager() {
    if (MarkupManager* manager = GetMarkupManager()) {
        manager->UpdateIndex();
        manager->UpdateNet();
    }
}

void WorldServicesMarkupSegmentUpdate() {
    if (MarkupManager* manager = GetMarkupManager()) {
        manager->RefreshMovingMarkups();
    }
}

// The dynamic lights advance by the whole game-clock ticks of the frame.
void WorldServicesUpdateDynamicLights() {
    qel::UpdateDynamicLights(qel::TakeDynamicLightTicks(GetGameFrameState().world.step4096));
}

// The light step: no time passes while the game is menuing or loading, and nothing at all happens while a
// local player stands in a unit that is not loaded. The scene's sun is the main unit's.
void WorldServicesUpdateWorldLights(bool fullUpdate) {
    const GameStateID state = NetManager::GetCurrentGameStateID();
    const float step =
        state == GameStateID_Menuing || state == GameStateID_Loading ? 0.0f : GetGameFrameState().world.step;
    bool playerOutside = false;
    if (const Instance* player = FindLocalPlayerInstance()) {
        const uint32_t unitId = Instance::GetStreamUnitId(player);
        playerOutside = unitId != 0 && qel::StreamUnit::FindLoaded(unitId) == nullptr;
    }
    const int32_t mainUnit = qel::GetMainUnitID();
    qel::UpdateWorldLights(fullUpdate, step, mainUnit > 0 ? uint32_t(mainUnit) : 0u, playerOutside);
}

// The health of an instance's health component.
bool WorldServicesGetHealth(Instance* instance, int32_t* health) {
    const qel::HealthComponent* component =
        instance != nullptr ? Instance::GetHealthComponent(instance->GetHandle()) : nullptr;
    if (component == nullptr) {
        return false;
    }
    *health = component->GetHitPoints();
    return true;
}

} // namespace

void ConnectWorldServices() {
    WorldServices services = GetWorldServices();
    services.updateMarkupManager = &WorldServicesUpdateMarkupManager;
    services.markupManagerSegmentUpdate = &WorldServicesMarkupSegmentUpdate;
    // The frame around the update.
    services.updateAllInputDevices = &qel::UpdateAllInputDevices;
    services.pumpResourceLoading = &Gameloop::PumpResourceLoading;
    services.updateGameRenderView = &GameRender::UpdateView;
    services.gameRenderExists = &WorldServicesGameRenderExists;
    services.updateFileSystem = &WorldServicesUpdateFileSystem;
    // The modes and the pause requests.
    services.beginLevelChange = &Gameloop::BeginLevelChange;
    services.setWorldStill = &qel::SetWorldStill;
    services.pumpUiEvents = &PumpUiEvents;
    services.streamPausedUpdate = &qel::StreamPausedUpdate;
    services.streamEndOfUpdate = &qel::StreamEndOfUpdate;
    services.updateDynamicLights = &WorldServicesUpdateDynamicLights;
    services.updateWorldLights = &WorldServicesUpdateWorldLights;
    services.streamInstanceBookkeeping = &qel::StreamInstanceBookkeeping;
    services.streamFocusUpdate = &qel::StreamFocusUpdate;
    services.streamUpdateWorldRelocation = &qel::StreamUpdateWorldRelocation;
    // The queued instance drawables of photo mode, which runs no light step (in the world updates the light
    // step runs them).
    services.updateInstanceDrawables = &qel::UpdateQueuedDrawables;
    services.updateStreamLayerManager = &WorldServicesUpdateStreamLayers;
    services.pumpPendingStreamLayers = &WorldServicesPumpPendingStreamLayers;
    services.placementQueue = [] { qel::GetPlacementManager()->ProcessQueue(0, false); };
    services.isFullScreenMoviePlaying = &WorldServicesIsMoviePlaying;
    services.isGlobalRampActive = &qel::IsGlobalRampActive;
    services.getGlobalRampValue = &qel::GetGlobalRampValue;
    services.hasGlobalRampReachedTarget = &qel::HasGlobalRampReachedTarget;
    services.isInCampsite = &WorldServicesIsInCampsite;
    services.isInStatusScreen = &WorldServicesIsInStatusScreen;
    services.isInChallengeBarrowResults = &WorldServicesIsInChallengeBarrowResults;
    services.canOpenStatusScreen = &WorldServicesCanOpenStatusScreen;
    services.isModalDialogShown = &WorldServicesIsModalDialogShown;
    services.isBenchmarkRunning = &qel::IsBenchmarkRunning;
    services.endBenchmarkRun = &EndBenchmarkRun;
    services.tickEvents = &EventSystem::Tick;
    services.updatePauseManager = &WorldServicesUpdatePauseManager;
    services.pushMenuState = &WorldServicesPushMenuState;
    services.getLocalPlayerInstance = &FindLocalPlayerInstance;
    services.getInstancePlacement = &WorldServicesGetInstancePlacement;
    // The instance passes.
    services.setBirthBudget = &WorldServicesSetRemovalBudget;
    services.processInstanceBirths = &WorldServicesProcessRemovals;
    services.storePreviousTransforms = &Instance::ProcessTransformUpdateList;
    services.startAnimJobs = &qel::AnimationManager::StartFrame;
    services.updateInstances = &WorldServicesUpdateInstances;
    services.instancePostUpdate = &WorldServicesInstancePostUpdate;
    services.instanceFrameBookkeeping = &WorldServicesInstanceFrameBookkeeping;
    services.runComponentManagerUpdates = &qel::ComponentManagerController::RunFrameUpdates;
    // Health: the query, the pool pass and the queued-damage pass; the health code reads the game clock.
    services.getHealth = &WorldServicesGetHealth;
    services.healthComponents = [] { qel::HealthComponent::UpdateAll(); };
    services.healthComponentsDamage = &qel::HealthComponent::ProcessQueuedDamage;
    qel::HealthServices health = qel::GetHealthServices();
    health.gameClockMs = [] { return GetGameFrameState().gameClockMs; };
    qel::SetHealthServices(health);
    // Armour switches model segments of the wearer's drawables.
    qel::ArmourServices armour = qel::GetArmourServices();
    armour.setSegmentHidden = [](Instance* instance, uint32_t segment, bool hidden) {
        qel::DrawableComponent::SetGroupHidden1(instance, segment, !hidden);
    };
    qel::SetArmourServices(armour);
    SetWorldServices(services);
}
