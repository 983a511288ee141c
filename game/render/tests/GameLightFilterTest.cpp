#include "game/render/GameLightFilter.h"

#include "engine/render/CommonRenderLight.h"
#include "engine/scene/Scene.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/LightManager.h"
#include "game/render/DeferredLightManager.h"
#include "game/render/GameTerrainCallback.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

struct LightCase {
    const char* what;
    uint32_t type;
    uint8_t shape;
    float intensity;
    bool hasRenderLight;
    bool hasOwner;
    uint32_t answer; // GameLightFilter::Classify
    bool submittedByClassify;
    bool visibleAfterPass; // in the view after the scene's light pass
    bool submittedAfterPass;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

const LightCase kLightCases[] = {
    {"type 2, shape 0, intensity 3.5", 2, 0, 3.5f, true, true, 2, true, false, true},
    {"type 3, shape 4", 3, 4, 1.0f, true, true, 2, true, false, true},
    {"type 2, shape 2", 2, 2, 1.0f, true, true, 0, false, false, false},
    {"type 1, shape 4", 1, 4, 1.0f, true, true, 0, false, false, false},
    {"type 1, shape 0", 1, 0, 1.0f, true, true, 1, false, true, true},
    {"type 1, shape 2 (only shape 4 fails without the flag)", 1, 2, 1.0f, true, true, 1, false, true, true},
    {"type 0, shape 0", 0, 0, 1.0f, true, true, 1, false, true, false},
    {"type 5, shape 0", 5, 0, 1.0f, true, true, 1, false, true, false},
    {"type 2, intensity 0", 2, 0, 0.0f, true, true, 0, false, false, false},
    {"type 1, intensity below 0", 1, 0, -1.0f, true, true, 0, false, false, false},
    {"type 3, intensity NaN", 3, 0, kNaN, true, true, 0, false, false, false},
    {"no render light", 2, 0, 1.0f, false, true, 0, false, false, false},
    {"no owner", 1, 0, 1.0f, true, false, 0, false, false, false},
};

// A light definition with the filter's type (the light's shape, value 112) and shape (the light's type,
// value 108).
struct FilterLightDefinition {
    FilterLightDefinition(uint32_t type, uint32_t shape) {
        std::memcpy(bytes + qel::LightDef_Shape, &type, sizeof(type));
        std::memcpy(bytes + qel::LightDef_Type, &shape, sizeof(shape));
    }
    uint8_t bytes[qel::LightDefinitionSize] = {};
};

// One light of a case: its data, light instance, render light with a list of its own, and a scene light.
struct LightCaseFixture {
    explicit LightCaseFixture(const LightCase& c)
        : data(c.type, c.shape), instance(data.bytes), render(&list) {
        render.SetIntensity(c.intensity);
        light = scene.CreateLight(c.hasRenderLight ? &render : nullptr);
        if (c.hasOwner) {
            light->SetOwner(&instance);
        }
    }
    bool Submitted() const { return list.GetCount() == 1 && list.Get(0)->light == &render; }

    FilterLightDefinition data;
    qel::LightInstance instance;
    qel::DeferredLightList list;
    qel::CommonRenderLight render;
    qel::Scene scene;
    qel::ISceneLight* light = nullptr;
};

TEST(GameLightFilterTest, ClassifyAndTheSceneLightPassFollowTheRules) {
    const GameLightFilter filter;
    for (const LightCase& c : kLightCases) {
        SCOPED_TRACE(c.what);
        LightCaseFixture direct(c);
        EXPECT_EQ(filter.Classify(direct.light), c.answer);
        EXPECT_EQ(direct.Submitted(), c.submittedByClassify);
        EXPECT_LE(direct.list.GetCount(), 1u);

        // The same light in a scene with the game's terrain callback: one view of one frame.
        LightCaseFixture pass(c);
        GameTerrainCallback callback(&filter);
        pass.scene.SetTerrainCallback(&callback);
        pass.list.BeginFrame();
        pass.scene.ProcessViewLights(0, 7);
        EXPECT_EQ(pass.scene.GetLight(0)->IsVisibleInView(0), c.visibleAfterPass);
        EXPECT_EQ(pass.Submitted(), c.submittedAfterPass);
        EXPECT_LE(pass.list.GetCount(), 1u); // at most once per frame
    }
}

TEST(GameLightFilterTest, NoticesAndTypeOneTest) {
    const GameLightFilter filter;
    EXPECT_EQ(filter.Classify(nullptr), GameLightFilter::Dropped);
    filter.OnLightVisible(nullptr);

    // Notices for lights without owner or render light submit nothing.
    const LightCase noOwner{"", 1, 0, 1.0f, true, false, 0, false, false, false};
    LightCaseFixture ownerless(noOwner);
    filter.OnLightVisible(ownerless.light);
    EXPECT_FALSE(ownerless.Submitted());
    const LightCase noRender{"", 1, 0, 1.0f, false, true, 0, false, false, false};
    LightCaseFixture renderless(noRender);
    filter.OnLightVisible(renderless.light);
    EXPECT_EQ(renderless.list.GetCount(), 0u);

    for (uint32_t type : {0u, 1u, 2u, 3u}) {
        const LightCase c{"", type, 0, 1.0f, true, true, 0, false, false, false};
        LightCaseFixture f(c);
        EXPECT_EQ(IsTypeOneLight(f.light), type == 1) << type;
        // The light instance keeps its deferred-type flag with the type.
        EXPECT_EQ((f.instance.GetLightFlags() & qel::LightInstance::LightFlag_AreaShape) != 0,
                  type == 2 || type == 3);
    }
}

TEST(DeferredLightManagerTest, SwitchesTheFlagOfLightsOtherThanTypeOne) {
    qel::LightManager manager;
    auto notifier = std::make_unique<DeferredLightManager>();
    EXPECT_EQ(manager.GetFirstNotifier(), notifier.get());
    qel::Scene scene;
    qel::DeferredLightList list;
    qel::CommonRenderLight renderOne(&list);
    qel::CommonRenderLight renderTwo(&list);
    const FilterLightDefinition one(1, 0);
    const FilterLightDefinition two(2, 0);
    qel::LightInstance typeOne(one.bytes);
    qel::LightInstance typeTwo(two.bytes);
    qel::ISceneLight* lightOne = typeOne.CreateRenderLight(scene, &renderOne);
    qel::ISceneLight* lightTwo = typeTwo.CreateRenderLight(scene, &renderTwo);
    ASSERT_NE(lightOne, nullptr);
    ASSERT_NE(lightTwo, nullptr);
    EXPECT_EQ(lightOne->GetOwner(), &typeOne);
    EXPECT_TRUE(lightOne->GetFlagA());
    EXPECT_FALSE(lightTwo->GetFlagA());
    notifier.reset();
    EXPECT_EQ(manager.GetFirstNotifier(), nullptr);
}

} // namespace
