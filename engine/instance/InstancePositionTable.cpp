#include "engine/instance/InstancePositionTable.h"

namespace qel {

InstancePositionTable& InstancePositionTable::Get() {
    static InstancePositionTable table;
    return table;
}

int32_t InstancePositionTable::Add(const Vector3& position) {
    if (m_count >= Capacity) {
        return -1;
    }
    m_positions[m_count] = position;
    return int32_t(m_count++);
}

Vector3 InstancePositionTable::GetPosition(uint32_t index) const {
    return index < m_count ? m_positions[index] : Vector3{};
}

void InstancePositionTable::SetPosition(uint32_t index, const Vector3& position) {
    if (index < m_count) {
        m_positions[index] = position;
    }
}

void InstancePositionTable::ShiftOrigin(const Vector3& delta) {
    const Vector3 move{delta.x, delta.y, delta.z, 0.0f};
    for (uint32_t i = 0; i < m_count; ++i) {
        m_positions[i] = m_positions[i] + move;
    }
}

} // namespace qel
