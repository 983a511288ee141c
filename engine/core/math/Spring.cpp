#include "engine/core/math/Spring.h"

#include "engine/core/math/MathConstants.h"

namespace qel {

float Spring::Update(float target, float dt) {
    // The followed value stays where it was while the target moves.
    m_offset = m_offset - (target - m_lastTarget);
    m_lastTarget = target;
    const float omega = TwoPi * m_frequency;
    const float omega2 = omega * omega;
    m_velocity = (m_velocity - omega2 * dt * m_offset) /
                 (1.0f + 2.0f * m_dampingRatio * omega * dt + omega2 * dt * dt);
    m_offset = m_offset + m_velocity * dt;
    return m_offset;
}

} // namespace qel
