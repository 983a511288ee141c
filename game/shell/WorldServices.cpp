#include "game/shell/WorldServices.h"

#include "engine/core/event/EventSystem.h"
#include "engine/files/FileSystem.h"
#include "engine/files/FileSystemChain.h"
#include "engine/fx/FxWorldState.h"
#include "engine/fx/GlobalRamps.h"
#include "engine/fx/MovieManager.h"
#include "engine/input/PlayerInput.h"
#include "engine/instance/Instance.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/StreamUnit.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/render/GameRender.h"
#include "game/shell/BenchmarkRun.h"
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
        layers->Update();
    }
}

// The reduced update's pump of pending layer work: no pump of its own, no unit.
void WorldServicesPumpPendingStreamLayers(uint32_t budgetUs) {
    if (qel::StreamLayerManager* layers = qel::GetStreamLayerManager()) {
        layers->PumpPending(budgetUs, false, nullptr, false, false);
    }
}

void WorldServicesUpdateFileSystem() {
    if (qel::FileSystem* top = GetMultiFileSystem()) {
        top->Update();
    }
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

void ConnectWorldServices() {
    WorldServices services = GetWorldServices();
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
    services.streamInstanceBookkeeping = &qel::StreamInstanceBookkeeping;
    services.updateStreamLayerManager = &WorldServicesUpdateStreamLayers;
    services.pumpPendingStreamLayers = &WorldServicesPumpPendingStreamLayers;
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
    SetWorldServices(services);
}
