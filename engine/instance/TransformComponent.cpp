#include "engine/instance/TransformComponent.h"

#include "engine/instance/Instance.h"

namespace qel {

TransformComponent* TransformComponent::Create(uint64_t handle) {
    Instance* instance = Instance::FromHandle(handle);
    if (instance == nullptr) {
        return nullptr;
    }
    TransformComponent* component = PooledComponent::Create(handle);
    if (component != nullptr) {
        component->SetOwner(instance);
        instance->m_transform = component;
    }
    return component;
}

void TransformComponent::Remove(uint32_t instanceSlot) {
    if (Instance* instance =
            InstanceArray::Get().FromHandle(InstanceArray::Get().GetSlotHandle(instanceSlot))) {
        instance->m_transform = nullptr;
    }
    PooledComponent::Remove(instanceSlot);
}

void TransformComponent::SetLayout(uint32_t boneCount, bool animated) {
    m_boneCount = boneCount != 0 ? boneCount : 1;
    m_animated = animated;
    m_current.Resize(0);
    m_previous.Resize(0);
}

bool TransformComponent::EnsureArrays() {
    const uint32_t count = m_boneCount + (HasExtraRoot() ? 1 : 0);
    if (m_current.GetCount() != count) {
        m_current.Resize(0);
        m_current.Resize(count, Matrix::Identity());
    }
    if (m_previous.GetCount() != count) {
        m_previous.Resize(0);
        m_previous.Resize(count, Matrix::Identity());
    }
    return m_current.GetCount() == count && m_previous.GetCount() == count;
}

void TransformComponent::CopyCurrentToPrevious() {
    if (m_current.GetCount() != 0 && m_current.GetCount() == m_previous.GetCount()) {
        for (uint32_t i = 0; i < m_current.GetCount(); ++i) {
            m_previous[i] = m_current[i];
        }
    }
}

void TransformComponent::Invalidate() {
    m_flags |= TF_CHANGED;
    Instance* owner = GetOwner();
    if (owner != nullptr && Instance::GetAnimComponentUnchecked(owner) == nullptr) {
        owner->QueueRootTransformBuild();
    }
}

} // namespace qel
