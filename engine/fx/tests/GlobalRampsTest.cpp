#include "engine/fx/GlobalRamps.h"

#include "engine/fx/ScreenEffects.h"

#include <gtest/gtest.h>

namespace {

class GlobalRampsTest : public ::testing::Test {
protected:
    void SetUp() override { qel::ResetGlobalRamps(); }
    void TearDown() override { qel::ResetGlobalRamps(); }

    static void Frames(int32_t count, float step = 1.0f, uint8_t loopMode = 0) {
        for (int32_t frame = 0; frame < count; ++frame) {
            qel::UpdateGlobalRamps(step, loopMode);
        }
    }
};

// Below two frames a ramp jumps at once and drops a pending delay; otherwise it waits its delay, then
// moves linearly and stops exactly at the target, up or down.
TEST_F(GlobalRampsTest, RampsJumpOrMoveLinearlyAfterTheirDelay) {
    qel::StartGlobalRamp(9, 100, 2, 10);
    qel::StartGlobalRamp(9, 40, 1, 10);
    EXPECT_EQ(qel::GetGlobalRampValue(9), 40.0f);
    EXPECT_EQ(qel::GlobalRamps::GetEntry(9)->delay, 0.0f);
    EXPECT_TRUE(qel::HasGlobalRampReachedTarget(9));

    qel::StartGlobalRamp(9, 100, 2, 10); // waits 10 frames, then takes 2
    Frames(10);
    EXPECT_EQ(qel::GetGlobalRampValue(9), 40.0f);
    Frames(1);
    EXPECT_EQ(qel::GetGlobalRampValue(9), 70.0f);
    EXPECT_FALSE(qel::HasGlobalRampReachedTarget(9));
    Frames(1);
    EXPECT_EQ(qel::GetGlobalRampValue(9), 100.0f);
    EXPECT_TRUE(qel::HasGlobalRampReachedTarget(9));

    qel::StartGlobalRamp(9, 0, 30, -5); // a negative delay counts as 0
    Frames(1, 1.5f);
    EXPECT_NEAR(qel::GetGlobalRampValue(9), 95.0f, 1e-4f);
    Frames(40, 1.5f); // overshooting steps stop at the target
    EXPECT_EQ(qel::GetGlobalRampValue(9), 0.0f);
    Frames(3);
    EXPECT_EQ(qel::GetGlobalRampValue(9), 0.0f) << "a finished ramp keeps its value";
}

// Active: rising, or resting at a target other than 0; not while falling or at 0.
TEST_F(GlobalRampsTest, ActiveWhileRisingOrHeldAboveZero) {
    EXPECT_FALSE(qel::IsGlobalRampActive(10));
    qel::StartGlobalRamp(10, 100, 4, 0);
    EXPECT_TRUE(qel::IsGlobalRampActive(10));
    Frames(4);
    EXPECT_TRUE(qel::IsGlobalRampActive(10));
    EXPECT_TRUE(qel::IsScreenCovered());
    qel::StartGlobalRamp(10, 0, 4, 0);
    Frames(1);
    EXPECT_FALSE(qel::IsGlobalRampActive(10));
    EXPECT_FALSE(qel::IsScreenCovered());
}

// In the loading loop mode only the loading fade steps; the script fade freezes.
TEST_F(GlobalRampsTest, OnlyTheLoadingFadeStepsWhileLoading) {
    qel::StartGlobalRamp(9, 100, 10, 0);
    qel::StartGlobalRamp(10, 100, 10, 0);
    Frames(5, 1.0f, qel::GlobalRamps::LoadingLoopMode);
    EXPECT_FLOAT_EQ(qel::GetGlobalRampValue(9), 50.0f);
    EXPECT_EQ(qel::GetGlobalRampValue(10), 0.0f);
    Frames(5);
    EXPECT_EQ(qel::GetGlobalRampValue(9), 100.0f);
    EXPECT_FLOAT_EQ(qel::GetGlobalRampValue(10), 50.0f);
}

// Resets clear value, target and delay (one entry or all, with the wide-bars flag); indices outside the
// table are ignored and answer 0.
TEST_F(GlobalRampsTest, ResetsAndOutOfRangeIndices) {
    qel::StartGlobalRamp(3, 100, 1, 0);
    qel::StartGlobalRamp(4, 100, 8, 3);
    qel::GlobalRamps::SetWideBars(true);
    qel::ResetGlobalRamp(3);
    EXPECT_EQ(qel::GetGlobalRampValue(3), 0.0f);
    EXPECT_TRUE(qel::HasGlobalRampReachedTarget(3));
    qel::ResetGlobalRamps();
    const qel::GlobalRamps::Entry* entry = qel::GlobalRamps::GetEntry(4);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->target, 0.0f);
    EXPECT_EQ(entry->delay, 0.0f);
    EXPECT_FALSE(qel::GlobalRamps::GetWideBars());

    for (const int32_t index : {-1, qel::GlobalRamps::Count}) {
        qel::StartGlobalRamp(index, 100, 1, 0);
        EXPECT_EQ(qel::GlobalRamps::GetEntry(index), nullptr);
        EXPECT_EQ(qel::GetGlobalRampValue(index), 0.0f);
        EXPECT_FALSE(qel::IsGlobalRampActive(index));
        EXPECT_FALSE(qel::HasGlobalRampReachedTarget(index));
    }
}

// The screen-effects step advances the ramps by the installed frame source's step and loop mode, or by
// one running frame without a source.
TEST_F(GlobalRampsTest, ScreenEffectsStepUsesTheInstalledFrame) {
    qel::StartGlobalRamp(9, 100, 10, 0);
    qel::StartGlobalRamp(10, 100, 10, 0);
    qel::UpdateScreenEffects();
    EXPECT_FLOAT_EQ(qel::GetGlobalRampValue(10), 10.0f);
    qel::SetScreenEffectsFrameSource([] {
        qel::ScreenEffectsFrame frame;
        frame.step = 2.0f;
        frame.loopMode = qel::GlobalRamps::LoadingLoopMode;
        return frame;
    });
    qel::UpdateScreenEffects();
    EXPECT_FLOAT_EQ(qel::GetGlobalRampValue(9), 30.0f);
    EXPECT_FLOAT_EQ(qel::GetGlobalRampValue(10), 10.0f);
    qel::SetScreenEffectsFrameSource(nullptr);
}

} // namespace
