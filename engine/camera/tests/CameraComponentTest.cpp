#include "engine/camera/CameraComponent.h"

#include "engine/camera/CameraManager.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/UnitLevelData.h"
#include "engine/stream/tests/StreamSignalTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

using streamtest::SignalAt;
using streamtest::SignalUnitWorld;

// Records what the blends hand on.
class RecordingOutput : public CameraEnvironmentOutput {
public:
    void SetAmbientCoefficients(int32_t, const Vector3 (&c)[10]) override {
        for (uint32_t i = 0; i < 10; ++i) {
            coefficients[i] = c[i];
        }
    }
    void AccumulateEnvironment(int32_t, const uint8_t*, float weight, const Vector3&) override {
        atmosphereWeights.push_back(weight);
    }
    void SetEnvironmentColor1(int32_t, const Vector3& c) override { colour1 = c; }
    void SetEnvironmentColor2(int32_t, const Vector3& c) override { colour2 = c; }
    void SetEnvironmentColor3(int32_t, const Vector3& c, const Vector3& p, const Vector3& q) override {
        colour3 = c;
        pair = p;
        quad = q;
    }
    void SetAmbientColor(int32_t, const Vector3& c) override { ambient = c; }
    void SetEnvironmentDistance(int32_t, float d) override { distance = d; }
    void SetViewFactor(int32_t, int32_t f) override { viewFactor = f; }
    void SetShadowState(uint32_t word) override { shadowWord = word; }
    void SetShadowSplits(int32_t count, const float (&s)[4]) override {
        cascadeCount = count;
        for (uint32_t i = 0; i < 4; ++i) {
            splits[i] = s[i];
        }
    }
    void SetShadowParameters(float a, float, float, uint8_t flag) override {
        shadowA = a;
        shadowFlag = flag;
    }
    void SetSunShadow(int32_t, const CameraShadowSettings&) override {}
    CameraColourOverride* GetColourOverride(int32_t, uint32_t slot) override {
        return slot < CameraEnvironmentOutput::ColourOverrideSlots ? &colourOverrides[slot] : nullptr;
    }
    bool GetShadowOverride(int32_t, uint32_t index, CameraShadowOverride* out, float* weight) const override {
        if (index != shadowOverrideIndex) {
            return false;
        }
        *out = shadowOverride;
        *weight = shadowOverrideWeight;
        return true;
    }

    Vector3 coefficients[10];
    std::vector<float> atmosphereWeights;
    Vector3 colour1, colour2, colour3, pair, quad, ambient;
    float distance = -1.0f;
    int32_t viewFactor = 0;
    uint32_t shadowWord = 0;
    int32_t cascadeCount = 0;
    float splits[4] = {};
    float shadowA = 0.0f;
    uint8_t shadowFlag = 0;
    CameraColourOverride colourOverrides[CameraEnvironmentOutput::ColourOverrideSlots];
    uint32_t shadowOverrideIndex = 99;
    CameraShadowOverride shadowOverride;
    float shadowOverrideWeight = 0.0f;
};

// Alpha (the camera unit) joins beta through signal 11 (x 900 to 1100, z -100 to 100, in the plane y = 0)
// with a blend distance of 200; with twoLinks also through signal 12 at y = 300, blend distance 400.
void DescribeBlendUnits(std::vector<ashdata::UnitZoneBuilder>& units, bool twoLinks) {
    const uint16_t alpha = SignalUnitWorld::Id(0), beta = SignalUnitWorld::Id(1);
    units.emplace_back(alpha, "unit_alpha");
    ashdata::UnitZoneBuilder& a = units.back();
    a.AddSignal(SignalAt(11, 1000, 0, 0, beta, "unit_beta", 21));
    a.AddLink({11, beta, 21, "alpha_beta", 200.0f, 0});
    if (twoLinks) {
        a.AddSignal(SignalAt(12, 1000, 300, 0, beta, "unit_beta", 22));
        a.AddLink({12, beta, 22, "alpha_beta_2", 400.0f, 0});
    }
    LevelRenderSettings& as = a.RenderSettings();
    as.ambientAbove[0] = 200;
    as.ambientAbove[1] = 100;
    as.ambientAbove[2] = 50;
    as.ambientUnder[0] = 7;
    as.distanceScaleAbove = 1000.0f;
    as.distanceScaleUnder = 10.0f;
    as.splitCount = 1;
    as.splits[0] = 0.5f;
    as.cascadeCount = 2;
    as.shadowA = 1.0f;
    UnitEnvironment& ae = as.defaultEnvironment;
    ae.color1[0] = 100;
    ae.color1Intensity = 0.0f; // used as 0.01
    for (float& v : ae.ambient) {
        v = 1.0f;
    }
    ae.ambientS = 2.0f;
    ae.ambientX = 3.0f;
    ae.ambientZ = 4.0f;
    ae.color3[0] = 10;

    units.emplace_back(beta, "unit_beta");
    ashdata::UnitZoneBuilder& b = units.back();
    b.AddSignal(SignalAt(21, 1000, 0, 0, alpha, "unit_alpha", 11));
    if (twoLinks) {
        b.AddSignal(SignalAt(22, 1000, 300, 0, alpha, "unit_alpha", 12));
    }
    LevelRenderSettings& bs = b.RenderSettings();
    bs.ambientAbove[2] = 100;
    bs.distanceScaleAbove = 3000.0f;
    bs.splitCount = 4;
    bs.splitsAbsolute = 1;
    bs.splits[0] = 10.0f;
    bs.splits[1] = 20.0f;
    bs.splits[2] = 30.0f;
    bs.splits[3] = 40.0f;
    bs.cascadeCount = 4;
    bs.shadowFlag = 1;
    UnitEnvironment& be = bs.defaultEnvironment;
    be.color1[1] = 200;
    be.color1Intensity = 1.0f;
    for (float& v : be.ambient) {
        v = 3.0f;
    }
    be.ambientS = 1.0f;
    be.color3[0] = 30;
}

class CameraBlendTest : public ::testing::Test {
protected:
    void Start(bool twoLinks) {
        m_world = std::make_unique<SignalUnitWorld>(
            [twoLinks](std::vector<ashdata::UnitZoneBuilder>& units) { DescribeBlendUnits(units, twoLinks); });
        alpha = m_world->Load("unit_alpha");
        beta = m_world->Load("unit_beta");
        ASSERT_NE(alpha, nullptr);
        ASSERT_NE(beta, nullptr);
        StreamUnit::SelectEnvironment(alpha);
        StreamUnit::SelectEnvironment(beta);
        SetCurrentStreamUnitID(int32_t(alpha->GetUnitID()));
        CameraComponent::SetEnvironmentOutput(&output);
    }
    void TearDown() override {
        CameraComponent::SetEnvironmentOutput(nullptr);
        SetCurrentStreamUnitID(0);
        CameraManager::Get()->Reset();
        m_world.reset();
    }
    void Frame(const Vector3& position) {
        CameraManager::Get()->SetViewVectorB(0, position);
        camera.UpdateUnitBlendWeights();
        camera.UpdateAmbientCoefficients();
        camera.UpdateEnvironment();
    }

    std::unique_ptr<SignalUnitWorld> m_world;
    StreamUnit* alpha = nullptr;
    StreamUnit* beta = nullptr;
    CameraComponent camera;
    RecordingOutput output;
};

TEST_F(CameraBlendTest, WeightsGrowTowardsTheSignalAndAlwaysAddUpToOne) {
    Start(false);
    struct Case {
        const char* what;
        Vector3 camera;
        Vector3 alphaOffset; // alpha moved first (the camera position is taken in alpha's space)
        float alpha;
        float beta;
    };
    const Case cases[] = {
        {"far from every signal", {0, 5000, 0, 0}, {}, 1.0f, 0.0f},
        {"in the opening", {1000, 0, 0, 0}, {}, 0.5f, 0.5f},
        {"halfway in front", {1000, 100, 0, 0}, {}, 1.0f / 1.5f, 0.5f / 1.5f},
        {"halfway behind", {1000, -100, 0, 0}, {}, 1.0f / 1.5f, 0.5f / 1.5f},
        {"beside the opening, in its plane", {1150, 0, 0, 0}, {}, 1.0f / 1.75f, 0.75f / 1.75f},
        {"outside the grown box", {1000, 201, 0, 0}, {}, 1.0f, 0.0f},
        {"halfway in front of a moved unit", {6000, 100, 0, 0}, {5000, 0, 0, 0}, 1.0f / 1.5f, 0.5f / 1.5f},
    };
    for (const Case& c : cases) {
        StreamUnit::Relocate(alpha, c.alphaOffset);
        CameraManager::Get()->SetViewVectorB(0, c.camera);
        camera.UpdateUnitBlendWeights();
        EXPECT_NEAR(alpha->GetBlendWeight(), c.alpha, 1e-5f) << c.what;
        EXPECT_NEAR(beta->GetBlendWeight(), c.beta, 1e-5f) << c.what;
        EXPECT_NEAR(alpha->GetBlendWeight() + beta->GetBlendWeight(), 1.0f, 1e-5f) << c.what;
        StreamUnit::Relocate(alpha, -c.alphaOffset);
    }
    // Without a camera unit every weight is 0.
    SetCurrentStreamUnitID(0);
    EXPECT_EQ(camera.UpdateUnitBlendWeights(), 0.0f);
    EXPECT_EQ(alpha->GetBlendWeight(), 0.0f);
}

TEST_F(CameraBlendTest, FarFromSignalsEveryOutputIsTheCameraUnitsOwn) {
    Start(false);
    Frame({0, 5000, 0, 0});
    EXPECT_FLOAT_EQ(output.coefficients[0].x, 2.0f); // triple x S
    EXPECT_FLOAT_EQ(output.coefficients[8].z, 2.0f);
    EXPECT_FLOAT_EQ(output.coefficients[9].x, 2.0f); // (S, Z, X)
    EXPECT_FLOAT_EQ(output.coefficients[9].y, 4.0f);
    EXPECT_FLOAT_EQ(output.coefficients[9].z, 3.0f);
    EXPECT_FLOAT_EQ(output.colour1.x, 1.0f) << "intensity 0 counts as 0.01";
    EXPECT_FLOAT_EQ(output.colour2.x, 0.5f) << "no colour 2: half of colour 1";
    EXPECT_FLOAT_EQ(output.ambient.x, 200.0f);
    EXPECT_FLOAT_EQ(output.ambient.w, 1.0f);
    EXPECT_FLOAT_EQ(output.distance, 1000.0f);
    for (float split : output.splits) {
        EXPECT_FLOAT_EQ(split, 500.0f) << "one own split of 0.5 of the scale, copied down";
    }
    EXPECT_EQ(output.cascadeCount, 2);
    EXPECT_EQ(output.shadowWord, 2u);
    EXPECT_EQ(output.viewFactor, 5);
    EXPECT_EQ(output.atmosphereWeights, std::vector<float>{1.0f});

    // Under water the other colour and scale apply.
    camera.SetUnderwater(true);
    camera.UpdateEnvironment();
    EXPECT_FLOAT_EQ(output.ambient.x, 7.0f);
    EXPECT_FLOAT_EQ(output.distance, 10.0f);
}

TEST_F(CameraBlendTest, InTheOpeningBothUnitsBlendHalfAndHalf) {
    Start(false);
    Frame({1000, 0, 0, 0});
    EXPECT_FLOAT_EQ(output.coefficients[0].x, 0.5f * 2.0f * 1.0f + 0.5f * 1.0f * 3.0f);
    EXPECT_FLOAT_EQ(output.coefficients[9].x, 1.5f);
    EXPECT_FLOAT_EQ(output.ambient.x, 100.0f);
    EXPECT_FLOAT_EQ(output.ambient.z, 25.0f + 50.0f);
    EXPECT_FLOAT_EQ(output.distance, 500.0f + 1500.0f);
    const float splits[4] = {255.0f, 260.0f, 265.0f, 270.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(output.splits[i], splits[i]) << i;
    }
    EXPECT_EQ(output.cascadeCount, 4) << "the larger cascade count";
    EXPECT_EQ(output.shadowWord, 4u | 0x80000000u) << "the shadow flags ORed";
    EXPECT_FLOAT_EQ(output.colour1.x, 0.5f);
    EXPECT_FLOAT_EQ(output.colour1.y, 100.0f);
    EXPECT_FLOAT_EQ(output.colour3.x, 20.0f);
    EXPECT_EQ(output.atmosphereWeights, (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(CameraBlendTest, ANeighbourReachedThroughTwoLinksKeepsTheLargerShareAndCountsOnce) {
    Start(true);
    Frame({1000, 50, 0, 0}); // 150/200 through the first link, 150/400 through the second
    EXPECT_NEAR(beta->GetBlendWeight(), 0.75f / 1.75f, 1e-5f);
    EXPECT_NEAR(alpha->GetBlendWeight(), 1.0f / 1.75f, 1e-5f);
    EXPECT_EQ(output.atmosphereWeights.size(), 2u);
    EXPECT_NEAR(output.coefficients[0].x, (2.0f + 0.75f * 3.0f) / 1.75f, 1e-4f);
}

TEST_F(CameraBlendTest, OverridesPullTheBlendTowardsTheirOwnValues) {
    Start(false);
    // A colour override halfway in, and one that has faded out for good.
    output.colourOverrides[3] = {true, false, 0.0f, 1.0f, 0.5f, 0, {100, 0, 0, 0}, {}, {}};
    output.colourOverrides[7] = {true, false, 1.0f, 0.0f, 1.0f, 0, {500, 0, 0, 0}, {}, {}};
    // A shadow override at full weight replaces the flag and the cascade count.
    output.shadowOverrideIndex = 2;
    // Its split fractions: 0.1 and 0.2 of the blended distance scale, 2.0 taken as 1, the last copied down.
    output.shadowOverride.splitCount = 3;
    output.shadowOverride.splits[0] = 0.1f;
    output.shadowOverride.splits[1] = 0.2f;
    output.shadowOverride.splits[2] = 2.0f;
    output.shadowOverride.cascadeCount = 1;
    output.shadowOverride.flag = 1;
    output.shadowOverrideWeight = 1.0f;
    Frame({0, 5000, 0, 0});
    EXPECT_FLOAT_EQ(output.colour3.x, 0.5f * 100.0f + 0.5f * 10.0f);
    EXPECT_FALSE(output.colourOverrides[7].active) << "a faded-out override is switched off";
    EXPECT_TRUE(output.colourOverrides[3].active);
    const float splits[4] = {100.0f, 200.0f, 1000.0f, 1000.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(output.splits[i], splits[i]) << i;
    }
    EXPECT_EQ(output.cascadeCount, 1);
    EXPECT_EQ(output.shadowWord, 1u | 0x80000000u);
}

// Environment selection: the first record that holds replaces the default, a later one only with a
// non-zero priority.
TEST(StreamUnitSelectEnvironmentTest, FirstMatchThenOnlyPrioritisedLaterMatches) {
    struct Record {
        uint32_t priority;
        int32_t layer;         // layer of a record without condition
        int32_t argument;      // non-zero: a conditional record
    };
    // Layers 1 and 3 are active; conditions with an odd argument hold.
    const std::vector<Record> records = {{0, 2, 0}, {0, 1, 0}, {0, 0, 5}, {3, 0, 2}, {4, 3, 0}, {0, 0, 7}};
    SignalUnitWorld world([&](std::vector<ashdata::UnitZoneBuilder>& units) {
        units.emplace_back(SignalUnitWorld::Id(0), "unit_alpha");
        for (size_t i = 0; i < records.size(); ++i) {
            ashdata::UnitEnvironmentSpec spec;
            spec.priority = records[i].priority;
            spec.layerIndex = records[i].layer;
            spec.hasCondition = records[i].argument != 0;
            spec.conditionArgument = records[i].argument;
            spec.environment.color1[0] = uint8_t(i + 1);
            units.back().AddEnvironment(spec);
        }
        units.back().RenderSettings();
    });
    StreamUnit* unit = world.Load("unit_alpha");
    ASSERT_NE(unit, nullptr);
    StreamUnit::EnvironmentLayerQueries queries;
    queries.isLayerActive = [](const StreamUnit*, int32_t layer) { return layer == 1 || layer == 3; };
    queries.evaluateCondition = [](const StreamUnit*, int32_t argument, const void*) { return argument % 2 == 1; };
    StreamUnit::SetEnvironmentLayerQueries(queries);
    StreamUnit::SelectEnvironment(unit);
    // Record 1 (layer 1) matches first; record 2 (condition 5, priority 0) may not replace it; record 4
    // (layer 3, priority 4) does; record 5 (priority 0) may not.
    ASSERT_NE(unit->GetCurrentEnvironment(), nullptr);
    EXPECT_EQ(unit->GetCurrentEnvironment()->color1[0], 5);

    // Only layer 1: record 1 is the first match, and no later match has a priority.
    queries.isLayerActive = [](const StreamUnit*, int32_t layer) { return layer == 1; };
    StreamUnit::SetEnvironmentLayerQueries(queries);
    StreamUnit::SelectEnvironment(unit);
    EXPECT_EQ(unit->GetCurrentEnvironment()->color1[0], 2);

    queries.isLayerActive = [](const StreamUnit*, int32_t) { return false; };
    queries.evaluateCondition = [](const StreamUnit*, int32_t, const void*) { return false; };
    StreamUnit::SetEnvironmentLayerQueries(queries);
    StreamUnit::SelectEnvironment(unit);
    EXPECT_EQ(unit->GetCurrentEnvironment(), &unit->GetLevelData()->renderSettings->defaultEnvironment);
    StreamUnit::SetEnvironmentLayerQueries({});
}

} // namespace
} // namespace qel
