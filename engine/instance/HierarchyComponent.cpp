#include "engine/instance/HierarchyComponent.h"

#include "engine/instance/Instance.h"

namespace qel {

HierarchyComponent* HierarchyComponent::Create(uint64_t handle) {
    Instance* instance = Instance::FromHandle(handle);
    if (instance == nullptr) {
        return nullptr;
    }
    HierarchyComponent* component = PooledComponent::Create(handle);
    if (component != nullptr) {
        component->SetOwner(instance);
        instance->m_hierarchy = component;
    }
    return component;
}

void HierarchyComponent::Remove(uint32_t instanceSlot) {
    if (Instance* instance =
            InstanceArray::Get().FromHandle(InstanceArray::Get().GetSlotHandle(instanceSlot))) {
        instance->m_hierarchy = nullptr;
    }
    PooledComponent::Remove(instanceSlot);
}

} // namespace qel
