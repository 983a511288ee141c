#include "engine/stream/SunLight.h"

#include "engine/core/math/Euler.h"
#include "engine/render/CommonRenderLight.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/tests/LightTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using qel::LightManager;
using qel::UnitSunData;
using qel::Vector3;

// The units' weights as the camera's blend-weight pass leaves them, and their signal targets.
class WeightsDouble : public qel::ISunUnitSource {
public:
    float GetSunWeight(uint32_t unitId) const override {
        auto it = weights.find(unitId);
        return it != weights.end() ? it->second : 0.0f;
    }
    bool IsUnitReady(uint32_t unitId) const override { return weights.count(unitId) != 0; }
    uint32_t GetSignalTargets(uint32_t unitId, uint32_t* out, uint32_t capacity) const override {
        auto it = signals.find(unitId);
        uint32_t n = 0;
        if (it != signals.end()) {
            for (uint32_t target : it->second) {
                if (n < capacity) {
                    out[n++] = target;
                }
            }
        }
        return n;
    }
    std::map<uint32_t, float> weights;
    std::map<uint32_t, std::vector<uint32_t>> signals;
};

class SunLightTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::SetSunUnitSource(&m_source);
        for (uint32_t unit : {7u, 8u, 9u}) {
            m_manager.CreateLightGroups(unit, qel::LightGroupTable{});
        }
        m_def.Usable().Type(5).Channel(4);
        for (int i = 0; i < 3; ++i) {
            m_owners[i].SetDefinition(m_def.Data());
        }
        // Owner 1 turned a quarter turn about z.
        qel::EulerXYZToMatrix(m_owners[1].GetWorldTransform(), Vector3{0.0f, 0.0f, 1.5707964f});
    }
    void TearDown() override { qel::SetSunUnitSource(nullptr); }

    void SetPrimary(uint32_t unit, int index, const Vector3& colour, float intensity) {
        UnitSunData* sun = m_manager.GetUnitSunData(unit);
        sun->primaryLight = &m_render[index];
        sun->primaryOwner = &m_owners[index];
        sun->primaryColour = colour;
        sun->primaryIntensity = intensity;
        sun->primaryValid = 1;
    }

    LightManager m_manager;
    WeightsDouble m_source;
    qel::lighttest::Definition m_def;
    qel::LightInstance m_owners[3];
    qel::CommonRenderLight m_render[3];
};

TEST_F(SunLightTest, TheSunsOfTwoConnectedUnitsBlendByTheirWeights) {
    m_source.weights = {{7, 0.75f}, {8, 0.25f}};
    m_source.signals[7] = {8, 8}; // two signals to one unit count once
    SetPrimary(7, 0, Vector3{1.0f, 0.0f, 0.0f, 1.0f}, 4.0f);
    SetPrimary(8, 1, Vector3{0.0f, 0.0f, 1.0f, 1.0f}, 8.0f);
    m_manager.Update(0.0f, 7);
    ASSERT_EQ(m_manager.GetCurrentSunLight(), &m_render[0]);
    EXPECT_TRUE(m_render[0].IsSun());
    const qel::RenderLightParams& params = m_render[0].GetParams();
    // t = 0.25 / (0.25 + 0.75): a quarter of unit 8's colour and rotation.
    EXPECT_NEAR(params.colour.x, 0.75f, 1e-5f);
    EXPECT_NEAR(params.colour.z, 0.25f, 1e-5f);
    // Intensity: 4 + (0.25 / 1.0) x (8 - 4).
    EXPECT_NEAR(m_render[0].GetParameterIntensity(), 5.0f, 1e-5f);
    const float angle = 1.5707964f * 0.25f;
    EXPECT_NEAR(m_render[0].GetTransform()[0].x, std::cos(angle), 1e-4f);
    EXPECT_NEAR(m_render[0].GetTransform()[0].y, std::sin(angle), 1e-4f);
}

TEST_F(SunLightTest, ConnectedUnitsWithoutASunOrWithoutABaseSun) {
    // A connected unit without a sun, weight 1, pulls the intensity half-way to 0.
    m_source.weights = {{7, 1.0f}, {8, 1.0f}, {9, 0.0f}};
    m_source.signals[7] = {8, 9};
    SetPrimary(7, 0, Vector3{1.0f, 0.5f, 0.0f, 1.0f}, 4.0f);
    EXPECT_EQ(qel::DefaultSunLightInterpolationCallback::GetInstance().Interpolate(7), &m_render[0]);
    EXPECT_NEAR(m_render[0].GetParameterIntensity(), 2.0f, 1e-5f);
    EXPECT_NEAR(m_render[0].GetParams().colour.y, 0.5f, 1e-5f);

    // Without a base sun the heavier neighbour gives the light; colours still blend by weight.
    m_manager.GetUnitSunData(7)->primaryLight = nullptr;
    m_manager.GetUnitSunData(7)->primaryOwner = nullptr;
    m_source.weights = {{7, 0.2f}, {8, 0.3f}, {9, 0.5f}};
    SetPrimary(8, 1, Vector3{0.0f, 0.0f, 1.0f, 1.0f}, 2.0f);
    SetPrimary(9, 2, Vector3{1.0f, 0.0f, 0.0f, 1.0f}, 2.0f);
    EXPECT_EQ(qel::DefaultSunLightInterpolationCallback::GetInstance().Interpolate(7), &m_render[2]);
    EXPECT_NEAR(m_render[2].GetParams().colour.x, 0.5f / 0.8f, 1e-5f);
    EXPECT_NEAR(m_render[2].GetParams().colour.z, 0.3f / 0.8f, 1e-5f);

    // A unit that is not set up gives no sun.
    EXPECT_EQ(qel::DefaultSunLightInterpolationCallback::GetInstance().Interpolate(12), nullptr);
}

TEST_F(SunLightTest, AFadingPrimaryMovesToTheSecondarySlotUntilItsFadeEnds) {
    m_source.weights = {{7, 1.0f}};
    SetPrimary(7, 0, Vector3{1.0f, 1.0f, 1.0f, 1.0f}, 3.0f);
    m_manager.Update(0.0f, 7);
    EXPECT_EQ(m_manager.GetUnitSunData(7)->primaryLight, &m_render[0]);

    m_manager.SetChannelEnabled(4, false, 10.0f, false);
    m_manager.Update(1.0f, 7);
    UnitSunData* sun = m_manager.GetUnitSunData(7);
    EXPECT_EQ(sun->primaryLight, nullptr);
    EXPECT_EQ(sun->secondaryLight, &m_render[0]);
    EXPECT_EQ(sun->secondaryOwner, &m_owners[0]);
    EXPECT_EQ(m_manager.GetCurrentSunLight(), &m_render[0]); // still lights the scene
    m_manager.Update(9.0f, 7);
    EXPECT_EQ(sun->secondaryLight, nullptr);
    EXPECT_EQ(m_manager.GetCurrentSunLight(), nullptr);
    EXPECT_FALSE(m_render[0].IsSun());

    // A primary whose unit is hidden goes at once.
    SetPrimary(7, 1, Vector3{1.0f, 1.0f, 1.0f, 1.0f}, 3.0f);
    m_owners[1].SetStateBits(qel::LightInstance::State_UnitHidden, true);
    m_manager.Update(0.0f, 7);
    EXPECT_EQ(m_manager.GetUnitSunData(7)->primaryLight, nullptr);
    EXPECT_EQ(m_manager.GetUnitSunData(7)->secondaryLight, nullptr);
}

TEST(SunLightGeometryTest, PointInProjectedTriangleDropsTheNormalsLargestAxis) {
    const Vector3 a{0.0f, 0.0f, 0.0f};
    const Vector3 b{0.0f, 4.0f, 0.0f};
    const Vector3 c{0.0f, 0.0f, 4.0f};
    const Vector3 normalX{1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(qel::PointInProjectedTriangle(a, b, c, Vector3{9.0f, 1.0f, 1.0f}, normalX));
    EXPECT_TRUE(
        qel::PointInProjectedTriangle(a, c, b, Vector3{-3.0f, 1.0f, 1.0f}, normalX)); // either winding
    EXPECT_FALSE(qel::PointInProjectedTriangle(a, b, c, Vector3{0.0f, 3.0f, 3.0f}, normalX));
    const Vector3 flat[3] = {{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}};
    EXPECT_TRUE(qel::PointInProjectedTriangle(flat[0], flat[1], flat[2], Vector3{1.0f, 1.0f, 7.0f},
                                              Vector3{0.0f, 0.1f, -1.0f}));
    EXPECT_FALSE(qel::PointInProjectedTriangle(flat[0], flat[1], flat[2], Vector3{1.0f, 1.0f, 7.0f},
                                               Vector3{0.0f, 1.0f, 0.1f}));
}

} // namespace
