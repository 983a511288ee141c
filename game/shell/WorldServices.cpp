#include "game/shell/WorldServices.h"

#include "engine/core/event/EventSystem.h"
#include "engine/files/FileSystem.h"
#include "engine/files/FileSystemChain.h"
#include "engine/instance/Instance.h"
#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/render/GameRender.h"
#include "game/shell/Gameloop.h"
#include "game/ui/UiMenuStateManager.h"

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
    services.pumpResourceLoading = &Gameloop::PumpResourceLoading;
    services.tickEvents = &EventSystem::Tick;
    services.updatePauseManager = &WorldServicesUpdatePauseManager;
    services.pushMenuState = &WorldServicesPushMenuState;
    services.getLocalPlayerInstance = &FindLocalPlayerInstance;
    services.gameRenderExists = &WorldServicesGameRenderExists;
    services.updateFileSystem = &WorldServicesUpdateFileSystem;
    SetWorldServices(services);
}
