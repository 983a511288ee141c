#include "engine/core/math/SinCos.h"

#include "engine/core/math/MathConstants.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(SinCosTest, KnownAngles) {
    struct Case {
        float angle;
        float sine;
        float cosine;
        float tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 0.0f},
        {HalfPi, 1.0f, 0.0f, 3e-7f},
        {-HalfPi, -1.0f, 0.0f, 3e-7f},
        {Pi, 0.0f, -1.0f, 3e-7f},
        {-Pi, 0.0f, -1.0f, 3e-7f},
        {100.0f * Pi, 0.0f, 1.0f, 1e-5f}, // 50 whole turns
        {-100.0f * Pi + HalfPi, 1.0f, 0.0f, 1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        float s;
        float co;
        SinCos(s, co, c.angle);
        EXPECT_NEAR(s, c.sine, c.tolerance);
        EXPECT_NEAR(co, c.cosine, c.tolerance);
    }
}

TEST(SinCosTest, AllFormsFollowTheLibraryFunctions) {
    for (int i = -2000; i <= 2000; ++i) {
        const float angle = static_cast<float>(i) * 0.01f;
        SCOPED_TRACE(angle);
        const double exactSine = std::sin(static_cast<double>(angle));
        const double exactCosine = std::cos(static_cast<double>(angle));
        // The reduction by a float 2 pi costs about one unit of the angle's last place.
        const double tolerance = 5e-7 + 1e-7 * std::fabs(angle);
        float s;
        float c;
        SinCos(s, c, angle);
        ASSERT_NEAR(s, exactSine, tolerance);
        ASSERT_NEAR(c, exactCosine, tolerance);

        Vector3 sines;
        Vector3 cosines;
        SinCosSplat(sines, cosines, angle);
        ASSERT_TRUE(sines.x == s && sines.y == s && sines.z == s && sines.w == s);
        ASSERT_TRUE(cosines.x == c && cosines.y == c && cosines.z == c && cosines.w == c);

        SinCosLanes(sines, cosines, Vector3{angle, -angle, angle * 0.5f, 0.0f});
        ASSERT_NEAR(sines.x, exactSine, tolerance);
        ASSERT_NEAR(sines.y, -exactSine, tolerance);
        ASSERT_NEAR(cosines.y, exactCosine, tolerance);
        ASSERT_NEAR(sines.z, std::sin(angle * 0.5), tolerance);
        ASSERT_NEAR(cosines.z, std::cos(angle * 0.5), tolerance);
        ASSERT_EQ(sines.w, 0.0f);
        ASSERT_EQ(cosines.w, 1.0f);
    }
}

} // namespace
} // namespace qel
