#include "engine/stream/WorldLights.h"

#include "engine/render/CommonRenderLight.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/tests/LightTestSupport.h"

#include <gtest/gtest.h>

namespace {

using qel::LightInstance;
using qel::Vector3;
using qel::lighttest::Definition;

TEST(WorldLightsTest, DistanceFadeAgainstHandComputedValues) {
    // Fade distance, near minimum, fade range, near distance, near range.
    const float usual[5] = {100.0f, 0.2f, 20.0f, 10.0f, 5.0f};
    const float noNearRange[5] = {100.0f, 0.2f, 20.0f, 10.0f, 0.0f};
    const float wideRange[5] = {100.0f, 0.2f, 150.0f, 10.0f, 5.0f};
    struct Case {
        const char* what;
        const float* fade;
        float distance;
        bool inverted;
        bool shown;
        float factor;
    };
    const Case cases[] = {
        {"at the fade distance", usual, 100.0f, false, false, 1.0f},
        {"beyond, inverted", usual, 120.0f, true, true, 1.0f},
        {"in the fade band", usual, 90.0f, false, true, 0.5f},
        {"in the fade band, inverted", usual, 90.0f, true, true, 0.5f},
        {"between the bands", usual, 50.0f, false, true, 1.0f},
        {"between the bands, inverted", usual, 50.0f, true, false, 0.0f},
        {"in the near band", usual, 8.0f, false, true, 0.68f},
        {"close up", usual, 2.0f, false, true, 0.2f},
        {"near range 0", noNearRange, 8.0f, false, true, 0.2f},
        {"fade range beyond the distance fades all the way", wideRange, 50.0f, false, true, 0.5f},
    };
    for (const Case& c : cases) {
        float factor = -1.0f;
        EXPECT_EQ(qel::ComputeLightDistanceFade(c.fade, c.distance * c.distance, c.inverted, &factor),
                  c.shown)
            << c.what;
        if (c.shown) {
            EXPECT_NEAR(factor, c.factor, 1e-5f) << c.what;
        }
    }
}

class WorldLightsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager.CreateLightGroups(7, qel::LightGroupTable{});
        // A faded point light: fade distance 100, range 20; casts shadows within 30.
        m_point.Usable().Type(1).Flag(qel::LightDef_Flags644, 0).Flag(qel::LightDef_Flags646, 3);
        m_point.Flag(qel::LightDef_Flags645, 6).Set(qel::LightDef_ShadowDistance, 30.0f);
        m_point.Set(qel::LightDef_FadeDistance, 100.0f).Set(qel::LightDef_FadeRange, 20.0f);
        m_sun.Usable().Type(5).Flag(qel::LightDef_Flags645, 6);
        m_plain.Usable().Type(1);
        m_pointLight.InitFromDefinition(m_point.Data());
        m_sunLight.InitFromDefinition(m_sun.Data());
        m_sunLight.SetUnitId(7);
        m_plainLight.InitFromDefinition(m_plain.Data());
        m_plainLight.GetWorldTransform()[3] = Vector3{1000.0f, 0.0f, 0.0f, 1.0f};
        ASSERT_TRUE(m_manager.AddLight(&m_pointLight, 1));
        ASSERT_TRUE(m_manager.AddLight(&m_sunLight, 2));
        ASSERT_TRUE(m_manager.AddLight(&m_plainLight, 3));
    }
    void TearDown() override {
        qel::ClearPredictedCameraPosition();
        for (uint64_t key : {1u, 2u, 3u}) {
            m_manager.RemoveLight(key);
        }
    }
    bool IsCandidate(const LightInstance* light) {
        for (LightInstance* candidate : qel::GetShadowCandidates()) {
            if (candidate == light) {
                return true;
            }
        }
        return false;
    }

    qel::lighttest::LightTestDevice m_device;
    qel::LightManager m_manager;
    Definition m_point;
    Definition m_sun;
    Definition m_plain;
    LightInstance m_pointLight;
    LightInstance m_sunLight;
    LightInstance m_plainLight;
};

TEST_F(WorldLightsViewTest, LightsFadeWithDistanceAndFillTheUnitSun) {
    qel::UpdateLightsForView(Vector3{100.0f, 0.0f, 0.0f});
    ASSERT_NE(m_pointLight.GetRenderLight(), nullptr);
    EXPECT_EQ(m_pointLight.GetState() & LightInstance::State_Shown, 0); // at the fade distance
    EXPECT_FALSE(m_pointLight.GetRenderLight()->IsEnabled());

    qel::UpdateLightsForView(Vector3{90.0f, 0.0f, 0.0f});
    qel::CommonRenderLight* render = m_pointLight.GetRenderLight();
    EXPECT_NE(m_pointLight.GetState() & LightInstance::State_Shown, 0);
    EXPECT_TRUE(render->IsEnabled());
    // l = 0.5: intensity 2 x 1.5 x 0.5, size 0.5 x radius 10, the fade factor passed on.
    EXPECT_FLOAT_EQ(render->GetParameterIntensity(), 1.5f);
    EXPECT_FLOAT_EQ(render->GetParams().size, 5.0f);
    EXPECT_FLOAT_EQ(render->GetParams().fadeFactor, 0.5f);
    // Channel and group scales join the intensity.
    m_manager.SetChannelIntensityScale(0, 2.0f, 0.0f); // channel 0 cannot change
    qel::UpdateLightsForView(Vector3{90.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(render->GetParameterIntensity(), 1.5f);

    // The sun fills its unit's primary slot and leaves its render light's parameters alone.
    const qel::UnitSunData* sun = m_manager.GetUnitSunData(7);
    EXPECT_EQ(sun->primaryLight, m_sunLight.GetRenderLight());
    EXPECT_EQ(sun->primaryOwner, &m_sunLight);
    EXPECT_FLOAT_EQ(sun->primaryIntensity, 3.0f);
    EXPECT_EQ(sun->primaryValid, 1);
    EXPECT_FLOAT_EQ(m_sunLight.GetRenderLight()->GetParams().size, 0.0f);

    // A light that its channel disables is released when it was shown.
    m_pointLight.SetStateBits(LightInstance::State_Disabled, true);
    qel::UpdateLightsForView(Vector3{90.0f, 0.0f, 0.0f});
    EXPECT_EQ(m_pointLight.GetRenderLight(), nullptr);
}

TEST_F(WorldLightsViewTest, ShadowCandidates) {
    struct Case {
        const char* what;
        bool predicted;
        Vector3 predictedAt;
        bool point;
        bool sun;
        bool plain;
    };
    const Case cases[] = {
        {"no predicted camera: only the sun", false, {}, false, true, false},
        {"predicted camera within the shadow distance", true, Vector3{25.0f, 0.0f, 0.0f}, true, true, false},
        {"predicted camera at the shadow distance", true, Vector3{30.0f, 0.0f, 0.0f}, true, true, false},
        {"predicted camera beyond it", true, Vector3{31.0f, 0.0f, 0.0f}, false, true, false},
    };
    for (const Case& c : cases) {
        if (c.predicted) {
            qel::SetPredictedCameraPosition(c.predictedAt);
        } else {
            qel::ClearPredictedCameraPosition();
        }
        qel::UpdateLightsForView(Vector3{50.0f, 0.0f, 0.0f});
        EXPECT_EQ(IsCandidate(&m_pointLight), c.point) << c.what;
        EXPECT_EQ(IsCandidate(&m_sunLight), c.sun) << c.what;
        EXPECT_EQ(IsCandidate(&m_plainLight), c.plain) << c.what;
        EXPECT_EQ(qel::GetShadowCandidates().GetCount(), uint32_t(c.point) + uint32_t(c.sun)) << c.what;
    }
}

TEST_F(WorldLightsViewTest, TheFrameStepRunsTheLightsThenTheDrawables) {
    static int s_queued = 0;
    static int s_full = 0;
    s_queued = 0;
    s_full = 0;
    qel::QueuedDrawableSteps steps;
    steps.queued = [] { ++s_queued; };
    steps.full = [] { ++s_full; };
    qel::SetQueuedDrawableSteps(steps);
    m_manager.SetChannelEnabled(2, false, 4.0f, false);
    qel::UpdateWorldLights(true, 2.0f, 7);
    EXPECT_FLOAT_EQ(m_manager.GetChannelOnValue(2), 0.5f);
    qel::UpdateWorldLights(false, 0.0f, 7);
    qel::UpdateWorldLights(true, 2.0f, 7, true); // a player in a unit not loaded: nothing this frame
    EXPECT_FLOAT_EQ(m_manager.GetChannelOnValue(2), 0.5f);
    EXPECT_EQ(s_full, 1);
    EXPECT_EQ(s_queued, 1);
    qel::SetQueuedDrawableSteps({});
}

} // namespace
