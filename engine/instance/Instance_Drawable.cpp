// The instance's side of its looks: visibility with its options, and the bounds of its drawable component.
// The lights and the collision are switched through the instance services (a neighbour that is not
// installed is skipped). Game thread.
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceServices.h"
#include "engine/object/ObjectComponent.h"

void Instance::SetVisibility(Instance* instance, const HideOptions& options) {
    if (instance == nullptr) {
        return;
    }
    if (qel::DrawableComponent* component = GetDrawableComponent(instance)) {
        if (options.visible == 0) {
            component->Hide();
        } else if (component->IsHidden()) {
            component->Show();
        }
    }
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if (hooks.switchLights != nullptr) {
        hooks.switchLights(instance, options.visible != 0);
    }
    if (qel::ObjectComponent* object = GetObjectComponent(instance)) {
        if (options.noFrozenFlag != 0) {
            object->ClearObjectFlags(qel::ObjectComponent::OF_FROZEN);
        } else {
            object->AddObjectFlags(qel::ObjectComponent::OF_FROZEN);
        }
    }
    if (options.collision != 0) {
        instance->m_flags &= ~IF_COLLISION_DISABLED;
    } else {
        instance->m_flags |= IF_COLLISION_DISABLED;
    }
    if (hooks.setCollisionEnabled != nullptr) {
        hooks.setCollisionEnabled(instance, options.collision != 0);
    }
}

void Instance::GetWorldBounds(qel::Vector3* min, qel::Vector3* max) const {
    if (const qel::DrawableComponent* component = GetDrawableComponent(this)) {
        component->GetWorldBounds(min, max);
        return;
    }
    *min = m_position;
    *max = m_position;
}

void Instance::GetLODSphere(qel::Vector3* centre, float* radius) const {
    if (const qel::DrawableComponent* component = GetDrawableComponent(this)) {
        component->GetLODSphere(centre, radius);
        return;
    }
    *centre = m_position;
    *radius = 0.0f;
}

namespace qel {

void DrawableComponent::InstallInstanceServices() {
    InstanceServiceHooks hooks = GetInstanceServiceHooks();
    hooks.setDrawableHidden = [](Instance* instance, bool hidden) {
        if (DrawableComponent* component = Instance::GetDrawableComponent(instance)) {
            hidden ? component->Hide() : component->Show();
        }
    };
    hooks.isDrawableHidden = [](const Instance* instance) {
        const DrawableComponent* component = Instance::GetDrawableComponent(instance);
        return component != nullptr && component->IsHidden();
    };
    SetInstanceServiceHooks(hooks);
}

} // namespace qel
