#include "engine/physics/RigidbodyComponent.h"

namespace qel {

RigidbodyComponent* CreateRigidbodyComponent(uint64_t handle, const void* physicalData) {
    RigidbodyComponent* component = RigidbodyComponent::Create(handle);
    if (component != nullptr) {
        component->m_design = physicalData;
        component->SetOwner(Instance::FromHandle(handle));
    }
    return component;
}

void DestroyRigidbodyComponent(uint64_t handle) {
    if (Instance::GetComponentByHandle<RigidbodyComponent>(handle) != nullptr) {
        RigidbodyComponent::Remove(uint32_t(handle));
    }
}

} // namespace qel
