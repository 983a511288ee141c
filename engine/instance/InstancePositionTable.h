// InstancePositionTable: the positions of moving instances that other systems look up by index (at most
// 60000). An origin shift moves every entry. Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

namespace qel {

class InstancePositionTable {
public:
    static constexpr uint32_t Capacity = 60000;

    static InstancePositionTable& Get();

    // Appends a position and answers its index; -1 when the table is full.
    int32_t Add(const Vector3& position);
    // The position at the index (zero past the count).
    Vector3 GetPosition(uint32_t index) const;
    void SetPosition(uint32_t index, const Vector3& position);
    uint32_t GetCount() const { return m_count; }
    void Clear() { m_count = 0; }
    // Adds the origin-shift vector to every position (x, y and z).
    void ShiftOrigin(const Vector3& delta);

private:
    Vector3 m_positions[Capacity];
    uint32_t m_count = 0;
};

} // namespace qel
