#include "game/shell/ShellConnections.h"

#include "engine/camera/CameraManager.h"
#include "engine/core/event/EventSystem.h"
#include "engine/core/net/NetObject.h"
#include "engine/core/net/NetRPCTable.h"
#include "engine/fx/GlobalRamps.h"
#include "engine/fx/MovieManager.h"
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/object/FlammableComponent.h"
#include "engine/object/fire/FireServices.h"
#include "engine/object/DynamicHairComponent.h"
#include "engine/script/GarbageCollector.h"
#include "engine/script/ScriptComponent.h"
#include "engine/script/ScriptObject.h"
#include "engine/stream/Runnables.h"
#include "engine/stream/MacroPermutationManager.h"
#include "engine/stream/MarkupManager.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamLevelLoad.h"
#include "engine/stream/StreamRelocation.h"
#include "engine/stream/WorldScene.h"
#include "engine/stream/WorldOriginShift.h"
#include "engine/stream/StreamUnit.h"
#include "game/net/NetManager.h"
#include "game/net/NetRPCInterface.h"
#include "game/net/NetSessionBase.h"
#include "game/net/NetState.h"
#include "game/shell/BenchmarkRun.h"
#include "game/shell/FrameServicesConnection.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/shell/GameloopLevel.h"
#include "game/shell/GameloopWorld.h"
#include "game/shell/LevelServices.h"
#include "game/shell/PCGameShell.h"
#include "game/shell/ShellGameQueries.h"
#include "game/shell/WorldServices.h"
#include "game/shell/YvAnsel.h"
#include "game/ui/UiWidgetManager.h"

namespace {

// Fills an entry only when nothing connected it before.
template <class Entry, class Function> void ShellConnectOnce(Entry& entry, Function function) {
    if (entry == nullptr) {
        entry = function;
    }
}

void ConnectStreamGameHooks() {
    qel::StreamGameHooks hooks = qel::GetStreamGameHooks();
    hooks.getGameState = [] { return int32_t(NetManager::GetCurrentGameStateID()); };
    hooks.requestGameState = [](int32_t state) { NetManager::RequestGameState(state, false, false); };
    hooks.isSessionClient = &NetManager::IsClient;
    hooks.loadingFrame = [] { Gameloop::LoadingFrame(); };
    hooks.isShellRunning = &qel::PCGameShell::IsRunning;
    qel::SetStreamGameHooks(hooks);
    qel::NetSessionQueries session;
    session.hasSession = [] { return NetManager::GetSession() != nullptr; };
    session.isSessionClient = &NetManager::IsClient;
    session.getHostId = [] {
        const NetSessionBase* current = NetManager::GetSession();
        return current != nullptr ? current->GetHostID() : uint64_t(0);
    };
    qel::SetNetSessionQueries(session);
    // World relocation: the session's host decides, and sends the offset to every peer.
    qel::RelocationServices relocation = qel::GetRelocationServices();
    relocation.isSessionRunning = [] { return NetManager::GetSession() != nullptr; };
    relocation.isSessionHost = [] {
        const NetSessionBase* current = NetManager::GetSession();
        return current != nullptr && current->IsHost();
    };
    relocation.getSessionHostId = [] {
        const NetSessionBase* current = NetManager::GetSession();
        return current != nullptr ? current->GetHostID() : uint64_t(0);
    };
    relocation.getLocalPlayerPosition = [](qel::Vector3* out) {
        const Instance* player = FindLocalPlayerInstance();
        if (player == nullptr) {
            return false;
        }
        *out = player->m_position;
        return true;
    };
    relocation.sendRelocateWorld = [](const qel::NetBitStream& parameters) {
        NetRPCInterface::Call(NetRPC_RelocateWorld, parameters, 0, true);
    };
    relocation.addCameraUnitOffset = &CameraUnitOffsets::Add;
    relocation.getUnitCellGroup = &qel::GetUnitCellGroupInfo;
    relocation.waitForScene = &qel::WaitForWorldJobs;
    relocation.moveUnitCellGroup = &qel::MoveUnitCellGroup;
    relocation.setCellGroupMovedFlag = &qel::RaiseCellGroupMovedFlag;
    relocation.recreateUnitCellGroup = &qel::CreateUnitCellGroup;
    relocation.refreshUnitScene = &qel::StreamUnit::RefreshScene;
    qel::SetRelocationServices(relocation);
    qel::WorldOriginShiftSteps shift = qel::GetWorldOriginShiftSteps();
    shift.shiftCameras = [](const qel::Vector3& delta) { CameraManager::Get()->ShiftOrigin(delta); };
    qel::SetWorldOriginShiftSteps(shift);
    // The engine's calls to the host.
    qel::SetNetRPCHostSender([](uint32_t rpc, const qel::NetBitStream& parameters) {
        if (const NetSessionBase* current = NetManager::GetSession()) {
            NetRPCInterface::Call(rpc, parameters, current->GetHostID(), false);
        }
    });
}

void ConnectGameStateHooks() {
    GameStateHooks hooks = GetGameStateHooks();
    ShellConnectOnce(hooks.updateWorld, [] { Gameloop::UpdateWorld(); });
    ShellConnectOnce(hooks.resetMacroPermutations, [] { qel::MacroPermutationManager::Get()->Reset(); });
    ShellConnectOnce(hooks.clearPauseRequests, [] { qel::GetPauseManager()->ClearAllRequests(); });
    ShellConnectOnce(hooks.clearLevelRunnable, [] { qel::GetRunnables().Clear(); });
    ShellConnectOnce(hooks.setLevelRunnableFrontEnd, [] { qel::GetRunnables().SetFrontEnd(true); });
    ShellConnectOnce(hooks.isLevelDataMissing, &qel::IsLevelDataMissing);
    ShellConnectOnce(hooks.isStreamingIdle, &qel::IsStreamingIdle);
    ShellConnectOnce(hooks.pumpStreamUnits, [] { qel::StreamUnit::Pump(false, false); });
    ShellConnectOnce(hooks.isMoviePlaying, [] { return qel::MovieManager::Get().IsPlaying(); });
    ShellConnectOnce(hooks.startGlobalRamp, [](int32_t ramp, float value, float frames, int32_t mode) {
        qel::StartGlobalRamp(ramp, int32_t(value), int32_t(frames), mode);
    });
    // Leaving a level for the menus removes the run-time markup and dumps every stream unit (the objective
    // manager that the quit also clears does not exist yet).
    ShellConnectOnce(hooks.clearLevelForQuit, [] {
        if (MarkupManager* markup = GetMarkupManager()) {
            markup->ClearZipLines();
        }
        qel::StreamUnit::DumpAll(0, false);
    });
    SetGameStateHooks(hooks);
}

void RemoveScriptComponent(Instance* instance) {
    ScriptComponent::Remove(uint32_t(instance->GetHandle()));
}

} // namespace

void ConnectGameShellServices(const char* commandLine) {
    ConnectBenchmark(commandLine);
    ConnectFrameServices();
    ConnectWorldServices();
    ConnectLevelServices();
    ConnectYvAnselServices();
    ConnectStreamGameHooks();
    ConnectGameStateHooks();
    ConnectInstanceServices();
    ConnectTimelineServices();
    ConnectFireServices();
    ConnectDynamicHair();
}

// Fire: the flammable components' pass of the world update, the game clock and frame steps they read, their
// prompt widget, and their transition request (remote call 44), sent to every peer and handled on the
// master. The interactable, inventory, effect, sound and input services come with their subsystems.
void ConnectFireServices() {
    WorldServices world = GetWorldServices();
    ShellConnectOnce(world.flammableComponents, [] { qel::FlammableComponent::UpdateAll(); });
    SetWorldServices(world);
    qel::FireServices fire = qel::GetFireServices();
    ShellConnectOnce(fire.gameClockMs, [] { return GetGameFrameState().gameClockMs; });
    ShellConnectOnce(fire.frameStepSeconds, [](bool player) {
        const Instance::FrameInputs& inputs = Instance::GetFrameInputs();
        return player ? inputs.playerStepSeconds : inputs.stepSeconds;
    });
    ShellConnectOnce(fire.frameMs, [] { return float(GetGameFrameState().stepMs); });
    ShellConnectOnce(fire.createPrompt, [](int32_t type, int32_t root, uint64_t /*ownerUniqueID*/) {
        UiWidgetManager& widgets = UiWidgetManager::GetInstance();
        return widgets.CreateWidget(type, -1, widgets.GetRootWidgetId(root));
    });
    ShellConnectOnce(fire.closePrompt, [](int32_t widget) { UiWidgetManager::GetInstance().DestroyWidget(&widget); });
    ShellConnectOnce(fire.sendTransitionRequest, [](const qel::NetBitStream& parameters) {
        NetRPCInterface::Call(NetRPC_RequestFlammableTransition, parameters, 0, true);
    });
    qel::SetFireServices(fire);
    qel::RegisterNetRPC(NetRPC_RequestFlammableTransition, "FlammableComponent::RPC_RequestFlammableTransition",
                        &qel::FlammableComponent::RPC_RequestFlammableTransition);
}

// The cloth readiness and the player's hair state are connected by their subsystems when they come.
void ConnectDynamicHair() {
    WorldServices world = GetWorldServices();
    ShellConnectOnce(world.dynamicHairDrawables, &DynamicHairComponent::UpdateAll);
    SetWorldServices(world);
    DynamicHairComponent::InstanceHooks hooks = DynamicHairComponent::GetInstanceHooks();
    ShellConnectOnce(hooks.birthHairObject, [](Instance* owner, uint32_t zoneId, uint32_t unit) -> Instance* {
        (void)owner;
        ObjectInstanceBirthParams params(zoneId, int32_t(unit));
        return params.Birth();
    });
    ShellConnectOnce(hooks.attachHairObject, [](Instance* hair, Instance* owner, int16_t ownerPoint, int16_t hairPoint) {
        if (hair->m_hierarchy != nullptr) {
            const qel::BoneRef hairRef{0, 0, hairPoint};
            hair->m_hierarchy->AttachToRef(owner, qel::BoneRef{0, 0, ownerPoint}, &hairRef, true);
        }
        hair->UpdateTransforms(false);
    });
    ShellConnectOnce(hooks.killHairObject, [](Instance* hair) {
        if (hair->m_hierarchy != nullptr) {
            hair->m_hierarchy->Detach();
        }
        hair->KillObject();
    });
    ShellConnectOnce(hooks.frameStep, [](bool player) {
        const Instance::FrameInputs& inputs = Instance::GetFrameInputs();
        return (player ? inputs.playerStepSeconds : inputs.stepSeconds) * 30.0f;
    });
    ShellConnectOnce(hooks.worldMatrix, [](const Instance* instance, qel::Matrix* out) { instance->GetWorldMatrix(out); });
    ShellConnectOnce(hooks.unitCellGroup, [](uint32_t unitId) -> qel::CellGroup* {
        const qel::StreamUnit* unit = qel::StreamUnit::FindByID(unitId, true);
        return unit != nullptr ? unit->GetCellGroup() : nullptr;
    });
    ShellConnectOnce(hooks.scene, &qel::GetWorldScene);
    DynamicHairComponent::SetInstanceHooks(hooks);
}

// Instance birth, initialisation and destruction reach the services that exist so far: the stream units'
// unload state and origins, the co-op session, the script component and the script objects' references,
// the object library's components and zones. The placement queue connects its own entries at game
// initialisation; the stream-layer registration, network instances, world state, the game notifier,
// physics, action graphs and the player set-up are connected by their subsystems when they come.
void ConnectInstanceServices() {
    InstanceBirthServices services = GetInstanceBirthServices();
    // Nothing is born into a unit whose dump has begun.
    ShellConnectOnce(services.isUnitQueuedForUnload,
                     [](int32_t unitId) { return !qel::StreamMayBirthInUnit(uint32_t(unitId)); });
    ShellConnectOnce(services.getUnitOrigin, [](int32_t unitId, qel::Vector3* origin) {
        const qel::StreamUnit* unit = qel::StreamUnit::FindByID(uint32_t(unitId), false);
        if (unit == nullptr) {
            return false;
        }
        *origin = qel::StreamUnit::GetOffset(unit);
        return true;
    });
    ShellConnectOnce(services.isCoopSessionActive, [] {
        return ShellIsCoopSession() && NetManager::GetCurrentNetStateID() != NetStateID_Joining;
    });
    // The component comes now; its script object on first use.
    ShellConnectOnce(services.createScriptComponent, [](Instance* instance, void*) {
        if (ScriptComponent* component = ScriptComponent::Create(instance->GetHandle())) {
            component->Attach(instance, instance->GetHandle());
        }
    });
    ShellConnectOnce(services.retainScriptObject, [](void* object) {
        qel::GetGarbageCollector().AddRoot(static_cast<qel::ScriptObject*>(object));
    });
    ShellConnectOnce(services.releaseScriptObject, [](void* object) {
        qel::GetGarbageCollector().RemoveRoot(static_cast<qel::ScriptObject*>(object));
    });
    SetInstanceBirthServices(services);
    // The collision scene and the rigid body first (the rigid body leads the components after the
    // transform), then the object library's steps: the fluid-volume component goes before the script
    // component. The camera component goes with the components after the transform.
    Instance::InstallCollisionRemovalSteps();
    Instance::InstallObjectLibraryHooks();
    Instance::AddRemovalStep(Instance::RemovalStep::ComponentsAfterObject, &RemoveScriptComponent);
    CameraManager::InstallInstanceServices();
    // Hiding an instance hides its drawable component; the hidden query reads it.
    qel::DrawableComponent::InstallInstanceServices();
}
