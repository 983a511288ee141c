#include "engine/object/FlammableComponent.h"

void FireState::Relocate(const qel::Vector3& offset) {
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        for (qel::Vector3& position : entries[i].positions) {
            position.x += offset.x;
            position.y += offset.y;
            position.z += offset.z;
        }
    }
}

namespace qel {

void FlammableComponent::RelocateAll(const Vector3& offset) {
    for (auto it = GetPool().Begin(); !it.IsEnd(); it.Next()) {
        it.Get()->m_fireState.Relocate(offset);
    }
}

} // namespace qel
