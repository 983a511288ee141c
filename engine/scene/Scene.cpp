#include "engine/scene/Scene.h"

#include <new>

namespace qel {

Scene::~Scene() {
    for (SceneLight* light : m_lights) {
        delete light;
    }
}

ISceneLight* Scene::CreateLight(CommonRenderLight* renderLight) {
    auto* light = new (std::nothrow) SceneLight(renderLight);
    if (light == nullptr) {
        return nullptr;
    }
    const uint32_t before = m_lights.GetCount();
    m_lights.PushBack(light);
    if (m_lights.GetCount() == before) {
        delete light;
        return nullptr;
    }
    return light;
}

void Scene::RemoveLight(ISceneLight* light) {
    for (uint32_t i = 0; i < m_lights.GetCount(); ++i) {
        if (m_lights[i] == light) {
            delete m_lights[i];
            m_lights[i] = m_lights[m_lights.GetCount() - 1];
            m_lights.Resize(m_lights.GetCount() - 1);
            return;
        }
    }
}

void Scene::ProcessViewLights(uint32_t view, uint32_t deviceFrame) {
    const uint32_t bit = 1u << (view & 31);
    for (SceneLight* light : m_lights) {
        if (!light->m_active) {
            continue;
        }
        if (m_terrainCallback != nullptr && m_terrainCallback->FilterLight(light) != 1) {
            light->m_viewMask &= ~bit;
            continue;
        }
        // Processed for the view: visible in it this frame.
        light->m_viewMask |= bit;
        light->m_frameStamp = deviceFrame;
    }
    if (m_terrainCallback == nullptr) {
        return;
    }
    for (SceneLight* light : m_lights) {
        if (light->m_active && (light->m_viewMask & bit) != 0 && light->m_frameStamp == deviceFrame) {
            m_terrainCallback->OnLightVisible(light, 0);
        }
    }
}

} // namespace qel
