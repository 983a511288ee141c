#include "engine/instance/DrawableComponent.h"

#include "engine/instance/InstanceDrawable.h"
#include "engine/scene/Scene.h"

namespace {

qel::Scene* s_drawableEntityScene = nullptr;

} // namespace

namespace qel {

DrawableComponent::~DrawableComponent() {
    for (InstanceDrawable* drawable : m_drawables) {
        ISceneEntity* entity = drawable->GetSceneEntity();
        for (SceneEntity* own : m_entities) {
            if (own == entity && s_drawableEntityScene != nullptr) {
                drawable->SetSceneEntity(nullptr);
                s_drawableEntityScene->DestroyEntity(own);
                break;
            }
        }
    }
    for (InstanceDrawable* drawable : m_drawables) {
        delete drawable;
    }
}

bool DrawableComponent::AddDrawable(InstanceDrawable* drawable) {
    const uint32_t before = m_drawables.GetCount();
    m_drawables.PushBack(drawable);
    if (m_drawables.GetCount() == before) {
        return false;
    }
    drawable->SetFlagBits(InstanceDrawable::IDF_COMPONENT_OWNED);
    return true;
}

void DrawableComponent::CreateRenderDrawables() {
    if (s_drawableEntityScene == nullptr) {
        return;
    }
    for (InstanceDrawable* drawable : m_drawables) {
        if (drawable->GetSceneEntity() != nullptr) {
            continue;
        }
        SceneEntity* entity = s_drawableEntityScene->CreateEntity();
        if (entity == nullptr) {
            return;
        }
        const uint32_t before = m_entities.GetCount();
        m_entities.PushBack(entity);
        if (m_entities.GetCount() == before) {
            s_drawableEntityScene->DestroyEntity(entity);
            return;
        }
        entity->SetDrawable(drawable);
        entity->SetActive(true);
        drawable->SetSceneEntity(entity);
    }
}

void DrawableComponent::SetEntityScene(Scene* scene) {
    s_drawableEntityScene = scene;
}

Scene* DrawableComponent::GetEntityScene() {
    return s_drawableEntityScene;
}

} // namespace qel
