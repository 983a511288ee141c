#include "engine/core/math/Spring.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(SpringTest, CriticallyDampedOffsetDecaysWithoutCrossingZero) {
    for (float dt : {1.0f / 60.0f, 0.1f, 5.0f}) {
        SCOPED_TRACE(dt);
        Spring spring;
        spring.m_frequency = 2.0f;
        spring.m_dampingRatio = 1.0f;
        spring.m_lastTarget = 0.0f;
        // The target jumps from 0 to 1: the followed value stays at 0, so the offset starts at -1.
        float previous = -1.0f;
        for (int i = 0; i < 200; ++i) {
            const float offset = spring.Update(1.0f, dt);
            ASSERT_LE(offset, 0.0f);
            ASSERT_GE(offset, previous);
            previous = offset;
        }
        EXPECT_GT(previous, -0.01f);
        EXPECT_EQ(spring.m_lastTarget, 1.0f);
    }
}

TEST(SpringTest, OneStepFollowsTheImplicitUpdate) {
    Spring spring;
    spring.m_lastTarget = 2.0f;
    spring.m_offset = 0.5f;
    spring.m_velocity = 1.0f;
    spring.m_frequency = 1.0f;
    spring.m_dampingRatio = 0.5f;
    const double dt = 0.1;
    const double omega = 2.0 * 3.14159265358979 * 1.0;
    // The target moves by 0.25: offset 0.5 - 0.25 = 0.25.
    const double velocity =
        (1.0 - omega * omega * dt * 0.25) / (1.0 + 2.0 * 0.5 * omega * dt + omega * omega * dt * dt);
    const double offset = 0.25 + velocity * dt;
    EXPECT_NEAR(spring.Update(2.25f, static_cast<float>(dt)), offset, 1e-6);
    EXPECT_NEAR(spring.m_velocity, velocity, 1e-6);
}

} // namespace
} // namespace qel
