#include "game/render/DeferredLightManager.h"

#include "engine/scene/ISceneLight.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/LightManager.h"
#include "game/render/GameLightFilter.h"

DeferredLightManager::DeferredLightManager() {
    if (qel::LightManager* manager = qel::LightManager::Get()) {
        manager->AddNotifier(this);
    }
}

DeferredLightManager::~DeferredLightManager() {
    if (qel::LightManager* manager = qel::LightManager::Get()) {
        manager->RemoveNotifier(this);
    }
}

void DeferredLightManager::OnRenderLightCreated(qel::LightInstance* light) {
    qel::ISceneLight* sceneLight = light != nullptr ? light->GetSceneLight() : nullptr;
    if (sceneLight == nullptr || sceneLight->GetOwner() == nullptr) {
        return;
    }
    if (!IsTypeOneLight(sceneLight)) {
        sceneLight->SetFlagA(false);
    }
}
