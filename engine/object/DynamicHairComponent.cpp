#include "engine/object/DynamicHairComponent.h"

void DynamicHairComponent::RelocateAll(const qel::Vector3& offset) {
    for (auto it = GetPool().Begin(); !it.IsEnd(); it.Next()) {
        DynamicHairComponent* hair = it.Get();
        hair->m_pendingRelocation = hair->m_relocationPending ? hair->m_pendingRelocation + offset : offset;
        hair->m_relocationPending = true;
    }
}
