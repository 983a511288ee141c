#include "engine/scene/Scene.h"

#include "engine/scene/LODHierarchyNode.h"

#include <new>

namespace qel {

Scene::Scene() {
    m_defaultCellGroup =
        new (std::nothrow) CellGroup(nullptr, 0, nullptr, 0, "global", 0, Matrix::Identity());
}

Scene::~Scene() {
    for (SceneLight* light : m_lights) {
        delete light;
    }
    for (CellGroup* group : m_cellGroups) {
        delete group;
    }
    delete m_defaultCellGroup;
    for (SceneStaticModel* model : m_staticModels) {
        if (model->desc.lodNode != nullptr) {
            model->desc.lodNode->Release();
        }
        delete model;
    }
}

SceneStaticModel* Scene::AddStaticModel(const SceneStaticModelDesc& desc) {
    auto* model = new (std::nothrow) SceneStaticModel{desc};
    if (model == nullptr) {
        return nullptr;
    }
    const uint32_t before = m_staticModels.GetCount();
    m_staticModels.PushBack(model);
    if (m_staticModels.GetCount() == before) {
        delete model;
        return nullptr;
    }
    if (desc.lodNode != nullptr) {
        desc.lodNode->AddRef();
    }
    return model;
}

void Scene::RemoveStaticModel(SceneStaticModel* model) {
    for (uint32_t i = 0; i < m_staticModels.GetCount(); ++i) {
        if (m_staticModels[i] != model) {
            continue;
        }
        m_staticModels[i] = m_staticModels[m_staticModels.GetCount() - 1];
        m_staticModels.Resize(m_staticModels.GetCount() - 1);
        if (model->desc.lodNode != nullptr) {
            model->desc.lodNode->Release();
        }
        delete model;
        return;
    }
}

CellGroup* Scene::CreateCellGroup(const SceneCellDesc* cells, uint32_t cellCount,
                                  const ScenePortalDesc* portals, uint32_t portalCount, const char* name,
                                  uint64_t id, const Matrix& transform) {
    auto* group = new (std::nothrow) CellGroup(cells, cellCount, portals, portalCount, name, id, transform);
    if (group == nullptr) {
        return nullptr;
    }
    const uint32_t before = m_cellGroups.GetCount();
    m_cellGroups.PushBack(group);
    if (m_cellGroups.GetCount() == before) {
        delete group;
        return nullptr;
    }
    return group;
}

void Scene::DestroyCellGroup(CellGroup* group) {
    for (uint32_t i = 0; i < m_cellGroups.GetCount(); ++i) {
        if (m_cellGroups[i] != group) {
            continue;
        }
        // Groups parented to it lose their parent.
        for (CellGroup* other : m_cellGroups) {
            if (other->GetParent() == group) {
                other->SetParent(nullptr, nullptr);
            }
        }
        m_cellGroups[i] = m_cellGroups[m_cellGroups.GetCount() - 1];
        m_cellGroups.Resize(m_cellGroups.GetCount() - 1);
        delete group;
        return;
    }
}

SceneEntity* Scene::CreateEntity() {
    auto* entity = new (std::nothrow) SceneEntity();
    if (entity != nullptr) {
        ++m_entityCount;
    }
    return entity;
}

void Scene::DestroyEntity(SceneEntity* entity) {
    if (entity != nullptr) {
        --m_entityCount;
        delete entity;
    }
}

void Scene::PrepareFrame() {
    ++m_framePrepares;
}

void Scene::BeginFrame(const RenderCamera& camera, uint32_t view, uint32_t /*flags*/) {
    ++m_frameBegins;
    m_frameCamera = camera;
    m_frameView = view;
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
