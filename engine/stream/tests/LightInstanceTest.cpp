#include "engine/stream/LightInstance.h"

#include "engine/scene/Scene.h"
#include "engine/stream/ILightNotifier.h"
#include "engine/stream/LightManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lightNotices;

struct LightTestNotifier : qel::ILightNotifier {
    explicit LightTestNotifier(std::string n) : name(std::move(n)) {}
    void OnRenderLightCreated(qel::LightInstance* light) override {
        g_lightNotices.push_back(name + (light->GetSceneLight() != nullptr ? " scene light" : " none"));
    }
    std::string name;
};

TEST(LightInstanceTest, FlagsAndShapeFollowTheLightData) {
    struct Case {
        uint32_t type;
        uint8_t shape;
        bool deferred;
    };
    for (const Case& c :
         {Case{0, 1, false}, Case{1, 4, false}, Case{2, 0, true}, Case{3, 4, true}, Case{4, 2, false}}) {
        const qel::LightData data{c.type, c.shape};
        qel::LightInstance light(&data);
        EXPECT_EQ(light.GetLightType(), c.type);
        EXPECT_EQ(light.GetShape(), c.shape);
        EXPECT_EQ((light.GetFlags() & qel::LightInstance::LightFlag_DeferredType) != 0, c.deferred) << c.type;
    }
    // Refreshing from other data clears the flag again.
    const qel::LightData deferred{2, 0};
    const qel::LightData plain{1, 3};
    qel::LightInstance light(&deferred);
    light.SetLightData(&plain);
    EXPECT_EQ(light.GetFlags() & qel::LightInstance::LightFlag_DeferredType, 0);
    EXPECT_EQ(light.GetShape(), 3);
    light.SetLightData(nullptr);
    EXPECT_EQ(light.GetLightType(), 0u);
}

TEST(LightInstanceTest, NewSceneLightsAreOwnedAndAnnouncedHeadFirst) {
    g_lightNotices.clear();
    qel::LightManager manager;
    EXPECT_EQ(qel::LightManager::Get(), &manager);
    LightTestNotifier first("first");
    LightTestNotifier second("second");
    LightTestNotifier third("third");
    manager.AddNotifier(&first);
    manager.AddNotifier(&second);
    manager.AddNotifier(&third);
    manager.RemoveNotifier(&second);
    manager.RemoveNotifier(&second); // not in the list any more

    qel::Scene scene;
    const qel::LightData data{1, 0};
    qel::LightInstance light(&data);
    qel::ISceneLight* sceneLight = light.CreateRenderLight(scene, nullptr);
    ASSERT_NE(sceneLight, nullptr);
    EXPECT_EQ(sceneLight->GetOwner(), &light);
    EXPECT_EQ(light.GetSceneLight(), sceneLight);
    EXPECT_EQ(g_lightNotices, (std::vector<std::string>{"third scene light", "first scene light"}));
}

} // namespace
