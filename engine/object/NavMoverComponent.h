// qel::NavMoverComponent: the navigation mover of an instance (where it moves along its path). A plain
// record without a virtual table, not derived from qel::Component: its destructor is called directly when
// it is removed. Least form: the pooled record with its four stored world positions, its create and remove
// functions (removing from an instance without one does nothing) and RelocateUnit; path following arrives
// with the navigation. Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"
#include "engine/instance/ComponentPool.h"

#include <cstdint>

namespace qel {

class NavMoverComponent : public PooledComponent<NavMoverComponent> {
public:
    static constexpr uint32_t PositionCount = 4;

    NavMoverComponent() = default;

    // Adds the offset's x, y and z to the four positions of every live mover whose owner instance belongs
    // to the stream unit (Instance::GetStreamUnitId). Movers whose owner no longer resolves are left alone.
    static void RelocateUnit(uint32_t streamUnitId, const Vector3& offset);

    Vector3& GetPosition(uint32_t index) { return m_positions[index]; }

private:
    Vector3 m_positions[PositionCount];
};

} // namespace qel
