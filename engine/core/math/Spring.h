// Spring: a critically (or otherwise) damped spring that makes a value follow a moving target, stepped
// implicitly so that it stays stable for any time step. The followed value is target + offset.
// Plain record owned by its user; not thread-safe; no failure.
#pragma once

namespace qel {

struct Spring {
    // One step toward target over dt seconds; returns the new offset.
    float Update(float target, float dt);

    float m_lastTarget = 0.0f;
    float m_offset = 0.0f; // the followed value minus the target
    float m_velocity = 0.0f;
    float m_frequency = 0.0f; // Hz
    float m_dampingRatio = 0.0f;
};

} // namespace qel
