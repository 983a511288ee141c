#include "engine/object/NavMoverComponent.h"

#include "engine/instance/Instance.h"

namespace qel {

void NavMoverComponent::RelocateUnit(uint32_t streamUnitId, const Vector3& offset) {
    ComponentPool<NavMoverComponent>& pool = GetPool();
    for (auto it = pool.Begin(); !it.IsEnd(); it.Next()) {
        NavMoverComponent* mover = it.Get();
        const Instance* owner = Instance::FromHandle(pool.GetOwnerHandle(mover));
        if (owner == nullptr || Instance::GetStreamUnitId(owner) != streamUnitId) {
            continue;
        }
        for (Vector3& position : mover->m_positions) {
            position.x += offset.x;
            position.y += offset.y;
            position.z += offset.z;
        }
    }
}

} // namespace qel
