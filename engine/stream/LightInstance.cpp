#include "engine/stream/LightInstance.h"

#include "engine/scene/Scene.h"
#include "engine/stream/LightManager.h"

namespace qel {

void LightInstance::SetLightData(const LightData* data) {
    m_lightData = data;
    const uint32_t type = GetLightType();
    if (type == 2 || type == 3) {
        m_flags |= LightFlag_DeferredType;
    } else {
        m_flags &= uint8_t(~LightFlag_DeferredType);
    }
    m_shape = data != nullptr ? data->shape : 0;
}

ISceneLight* LightInstance::CreateRenderLight(Scene& scene, CommonRenderLight* renderLight) {
    ISceneLight* light = scene.CreateLight(renderLight);
    if (light == nullptr) {
        return nullptr;
    }
    m_sceneLight = light;
    light->SetOwner(this);
    if (LightManager* manager = LightManager::Get()) {
        manager->NotifyRenderLightCreated(this);
    }
    return light;
}

} // namespace qel
