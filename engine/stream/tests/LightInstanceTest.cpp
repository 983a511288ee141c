#include "engine/stream/LightInstance.h"

#include "engine/render/CommonRenderLight.h"
#include "engine/scene/Scene.h"
#include "engine/stream/ILightNotifier.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/tests/LightTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using qel::LightInstance;
using qel::lighttest::Definition;

struct LightTestNotifier : qel::ILightNotifier {
    explicit LightTestNotifier(std::vector<int>* log, int id) : m_log(log), m_id(id) {}
    void OnRenderLightCreated(qel::LightInstance* light) override {
        m_log->push_back(m_id);
        lastLight = light;
    }
    void OnRenderLightRemoved(qel::LightInstance* /*light*/) override { m_log->push_back(-m_id); }
    std::vector<int>* m_log;
    int m_id;
    qel::LightInstance* lastLight = nullptr;
};

TEST(LightInstanceTest, FlagsFollowTheDefinition) {
    struct Case {
        uint32_t type;
        uint32_t shape;
        size_t flagOffset;
        int flagBit;
        uint8_t flags;
        uint8_t flags2;
    };
    const Case cases[] = {
        {0, 0, qel::LightDef_Flags644, 3, LightInstance::LightFlag_Enabled, 0},
        {5, 0, qel::LightDef_Flags644, 4,
         LightInstance::LightFlag_Directional | LightInstance::LightFlag_ExclusiveSun, 0},
        {1, 2, qel::LightDef_Flags644, 0,
         LightInstance::LightFlag_AreaShape | LightInstance::LightFlag_DistanceFade, 0},
        {1, 3, qel::LightDef_Flags644, 1,
         LightInstance::LightFlag_AreaShape | LightInstance::LightFlag_PointDistance, 0},
        {2, 1, qel::LightDef_Flags647, 2, LightInstance::LightFlag_ViewPosition, 0},
        {2, 0, qel::LightDef_Flags644, 2, 0, LightInstance::LightFlag2_InvertedFade},
        {2, 0, qel::LightDef_Flags646, 3, 0, LightInstance::LightFlag2_PassFade},
        {2, 0, qel::LightDef_Flags646, 2, 0, 0}, // the pass-fade flag is bit 3, not bit 2
    };
    for (const Case& c : cases) {
        Definition def;
        def.Type(c.type).Shape(c.shape).Flag(c.flagOffset, c.flagBit);
        LightInstance light(def.Data());
        EXPECT_EQ(light.GetLightFlags(), c.flags) << c.type << "/" << c.shape << " bit " << c.flagBit;
        EXPECT_EQ(light.GetLightFlags2(), c.flags2) << c.type << "/" << c.shape;
    }
}

TEST(LightInstanceTest, ShapesBecomeTheirTypesAndUnknownValuesAreRefused) {
    struct Case {
        uint32_t type;
        uint32_t shape;
        uint32_t typeAfter;
    };
    const Case cases[] = {{1, 2, 4}, {4, 2, 4}, {1, 3, 0}, {4, 3, 4}, {0, 3, 0}, {2, 1, 2}};
    for (const Case& c : cases) {
        Definition def;
        def.Type(c.type).Shape(c.shape).Set(qel::LightDef_Radius, 3.0f);
        LightInstance light;
        light.InitFromDefinition(def.Data());
        EXPECT_EQ(light.GetLightType(), c.typeAfter) << c.type << "/" << c.shape;
        // Type 4 takes its radius from the extent, which a converted shape-2 light gets from its radius.
        if (c.shape == 2 && c.type != 4) {
            EXPECT_FLOAT_EQ(light.GetRadius(), 3.0f * std::sqrt(3.0f));
        }
    }
    for (uint32_t bad : {6u, 0xFFFFFFFFu}) {
        Definition badType;
        badType.Type(bad).Usable();
        LightInstance light;
        light.InitFromDefinition(badType.Data());
        EXPECT_EQ(light.GetDefinition(), nullptr);
        EXPECT_EQ(light.GetLightFlags(), 0);
        Definition badShape;
        badShape.Shape(bad);
        LightInstance shaped(badShape.Data());
        EXPECT_EQ(shaped.GetDefinition(), nullptr);
    }
}

TEST(LightInstanceTest, DerivedValuesAndOverrides) {
    qel::LightManager manager;
    qel::lighttest::GroupTable table(1);
    table.defs[0].initialRange = 0.5f;
    manager.CreateLightGroups(7, table.Table());
    Definition def;
    def.Usable().Channel(4).Group(qel::MakeLightGroupRef(7, 0)).Set(qel::LightDef_ColourScale, 2.0f);
    LightInstance light(def.Data());
    EXPECT_FLOAT_EQ(light.GetIntensity(), 3.0f);
    EXPECT_FLOAT_EQ(light.GetRangeScale(), 0.5f);
    manager.SetChannelRangeScale(4, 4.0f, 0.0f);
    EXPECT_FLOAT_EQ(light.GetRangeScale(), 1.0f); // at most 1
    manager.SetChannelRangeScale(4, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(light.GetRangeScale(), 0.00001f); // never 0
    light.SetChannel(5);
    EXPECT_FLOAT_EQ(light.GetRangeScale(), 0.5f);

    light.SetIntensity(4.0f);
    EXPECT_FLOAT_EQ(light.GetIntensity(), 6.0f);
    light.ClearIntensity();
    EXPECT_FLOAT_EQ(light.GetIntensity(), 3.0f);
    light.SetColour(qel::Vector3{0.5f, 1.0f, 0.0f});
    const qel::Vector3 colour = light.GetColour();
    EXPECT_NEAR(colour.x, 127.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(colour.y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(colour.w, 2.0f);
    light.SetRadius(2.0f);
    EXPECT_FLOAT_EQ(light.GetRadius(), 2.0f);
}

TEST(LightInstanceTest, DescriptionCopiesTheDefinitionAndGuardsItsValues) {
    Definition def;
    def.Usable().Shape(2).Type(1).Set(332, int32_t(5000)).Set(1, uint8_t(0));
    def.Set<uint32_t>(128, 0xABCD).Set<uint64_t>(280, 0x1122334455667788ull);
    float block[256];
    for (int i = 0; i < 256; ++i) {
        block[i] = float(i);
    }
    const uint8_t* blockPointer = reinterpret_cast<const uint8_t*>(block);
    def.Set(qel::LightDef_ParameterBlock, blockPointer);
    LightInstance light(def.Data());
    uint8_t out[qel::RenderLightDescriptionSize];
    light.BuildRenderDescription(out);
    EXPECT_EQ(qel::ReadLightDef<uint32_t>(out, 0), 4u); // shape 2 describes an extent light
    EXPECT_FLOAT_EQ(qel::ReadLightDef<float>(out, 8), 3.0f);
    EXPECT_EQ(qel::ReadLightDef<uint32_t>(out, 12), 0xABCDu);
    EXPECT_FLOAT_EQ(qel::ReadLightDef<float>(out, 48 + 4 * 7), 7.0f);
    EXPECT_EQ(qel::ReadLightDef<int32_t>(out, 1204), 2048);
    EXPECT_EQ(qel::ReadLightDef<uint64_t>(out, 1160), 0x1122334455667788ull);
    EXPECT_FLOAT_EQ(qel::ReadLightDef<float>(out, 1240), 1.0f);

    // A null block pointer gives a zeroed block.
    def.Set(qel::LightDef_ParameterBlock, static_cast<const uint8_t*>(nullptr)).Set(332, int32_t(12));
    light.BuildRenderDescription(out);
    for (size_t i = 48; i < 48 + qel::LightDefParameterBlockSize; ++i) {
        ASSERT_EQ(out[i], 0) << i;
    }
    EXPECT_EQ(qel::ReadLightDef<int32_t>(out, 1204), 12);
}

TEST(LightInstanceTest, RenderLightsAreMadeAnnouncedAndReleased) {
    std::vector<int> log;
    qel::LightManager manager;
    qel::Scene scene;
    manager.SetScene(&scene);
    qel::lighttest::LightTestDevice device;
    LightTestNotifier first(&log, 1);
    LightTestNotifier second(&log, 2);
    manager.AddNotifier(&first);
    manager.AddNotifier(&second);

    Definition def;
    def.Usable().Type(5).Set(qel::LightDef_Flags645, uint8_t(0x40));
    LightInstance light;
    light.InitFromDefinition(def.Data());
    ASSERT_TRUE(manager.AddLight(&light, 5)); // directional: its render light comes at once
    ASSERT_NE(light.GetRenderLight(), nullptr);
    EXPECT_EQ(device.created, 1);
    EXPECT_EQ(scene.GetLightCount(), 1u);
    EXPECT_EQ(scene.GetLight(0)->GetOwner(), &light);
    EXPECT_EQ(manager.GetDirectionalLights().GetCount(), 1u);
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    EXPECT_EQ(first.lastLight, &light);
    EXPECT_EQ(light.GetRenderLight()->GetParams().mask, 127u);
    EXPECT_EQ(light.GetRenderLight()->GetSetup().cellGroup, nullptr); // directional: the global group

    manager.SetCurrentSunLight(light.GetRenderLight());
    EXPECT_EQ(scene.GetSunLight(), light.GetRenderLight());
    light.ShiftRenderLight(qel::Vector3{5.0f, 0.0f, 0.0f}); // suns do not shift
    EXPECT_FLOAT_EQ(light.GetRenderLight()->GetTransform()[3].x, 0.0f);
    manager.RemoveLight(5);
    EXPECT_EQ(light.GetRenderLight(), nullptr);
    EXPECT_EQ(scene.GetLightCount(), 0u);
    EXPECT_EQ(manager.GetCurrentSunLight(), nullptr);
    EXPECT_EQ(scene.GetSunLight(), nullptr);
    EXPECT_EQ(log, (std::vector<int>{2, 1, -2, -1}));
    manager.RemoveNotifier(&first);
    manager.RemoveNotifier(&second);
}

} // namespace
