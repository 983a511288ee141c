#include "engine/core/math/SincFilter.h"

#include "testing/FatalErrorRecorder.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qel {
namespace {

SincFilter MakeSincFilter(int32_t ringSize, int32_t window, int32_t stepDivisor, int32_t cutoff) {
    SincFilter filter;
    filter.m_ringSize = ringSize;
    filter.m_window = window;
    filter.m_stepDivisor = stepDivisor;
    filter.m_cutoffFactor = cutoff;
    return filter;
}

TEST(SincFilterTest, EqualSamplesFilterToThemselves) {
    struct Case {
        int32_t ringSize;
        int32_t window;
        int32_t stepDivisor;
        int32_t cutoff;
    };
    const Case cases[] = {{10, 10, 5, 1}, {100, 60, 30, 2}, {7, 3, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        SincFilter filter = MakeSincFilter(c.ringSize, c.window, c.stepDivisor, c.cutoff);
        float value = 0.0f;
        for (int i = 0; i < 2 * c.ringSize; ++i) {
            value = filter.AddSample(-3.25f);
        }
        EXPECT_NEAR(value, -3.25f, 1e-5f);
        EXPECT_EQ(filter.m_value, value);
    }
}

TEST(SincFilterTest, WindowTakesTheNewestSamplesThroughTheRingEnd) {
    // Cutoff 0 weighs every sample alike: the result is the mean of the window.
    SincFilter filter = MakeSincFilter(5, 3, 1, 0);
    float value = 0.0f;
    for (int i = 1; i <= 7; ++i) {
        value = filter.AddSample(static_cast<float>(i));
    }
    EXPECT_EQ(filter.m_writeIndex, 2);
    EXPECT_FLOAT_EQ(value, 6.0f); // 5, 6, 7; 6 and 7 were written at slots 0 and 1
}

TEST(SincFilterTest, WeightsRunFromTheOldestSample) {
    // e = -1, -0.5, 0 for the oldest, middle and newest sample: weights sin(t)/t of -pi, -pi/2 and ~0.
    SincFilter filter = MakeSincFilter(3, 3, 2, 1);
    filter.AddSample(10.0f);
    filter.AddSample(20.0f);
    const float value = filter.AddSample(30.0f);
    const double pi = 3.14159265358979;
    const double oldest = std::sin(-pi) / -pi;
    const double middle = std::sin(-pi / 2) / (-pi / 2);
    const double newest = 1.0;
    const double expected = (oldest * 10 + middle * 20 + newest * 30) / (oldest + middle + newest);
    EXPECT_NEAR(value, expected, 1e-4);
    EXPECT_GT(value, 25.0f); // the newest sample dominates
}

TEST(SincFilterTest, OffsetShiftsTheValueAndTheRing) {
    SincFilter filter = MakeSincFilter(4, 4, 2, 1);
    for (int i = 0; i < 4; ++i) {
        filter.AddSample(1.0f);
    }
    filter.Offset(2.5f);
    EXPECT_NEAR(filter.m_value, 3.5f, 1e-5f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(filter.m_samples[i], 3.5f);
    }
    EXPECT_EQ(filter.m_samples[4], 0.0f); // beyond the ring size
    EXPECT_NEAR(filter.AddSample(3.5f), 3.5f, 1e-5f);
}

TEST(SincFilterTest, BrokenRecordIsReportedAndLeftUntouched) {
    struct Case {
        int32_t ringSize;
        int32_t writeIndex;
        int32_t window;
    };
    const Case cases[] = {{101, 0, 10}, {0, 0, 0}, {10, 10, 5}, {10, -1, 5}, {10, 0, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ringSize);
        ash::testing::FatalErrorRecorder recorder;
        SincFilter filter = MakeSincFilter(c.ringSize, c.window, 1, 1);
        filter.m_writeIndex = c.writeIndex;
        filter.m_value = 4.0f;
        EXPECT_EQ(filter.AddSample(9.0f), 4.0f);
        EXPECT_EQ(filter.m_writeIndex, c.writeIndex);
        for (float sample : filter.m_samples) {
            ASSERT_EQ(sample, 0.0f);
        }
        EXPECT_EQ(recorder.Dialogs().size(), 1u);
    }
    ash::testing::FatalErrorRecorder recorder;
    SincFilter filter = MakeSincFilter(101, 1, 1, 1);
    filter.Offset(1.0f);
    EXPECT_EQ(filter.m_value, 0.0f);
    EXPECT_EQ(recorder.Dialogs().size(), 1u);
}

} // namespace
} // namespace qel
