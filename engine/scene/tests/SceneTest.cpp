#include "engine/scene/Scene.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Accepts the lights in its list and records the notices.
class SceneTestCallback : public qel::ISceneTerrainCallback {
public:
    uint32_t FilterLight(qel::ISceneLight* light) override {
        for (qel::ISceneLight* accepted : accept) {
            if (accepted == light) {
                return 1;
            }
        }
        return 2;
    }
    void OnLightVisible(qel::ISceneLight* light, uint64_t argument) override {
        notices.push_back(light);
        arguments.push_back(argument);
    }
    std::vector<qel::ISceneLight*> accept;
    std::vector<qel::ISceneLight*> notices;
    std::vector<uint64_t> arguments;
};

TEST(SceneTest, TheLightPassAsksTheCallbackAndReportsVisibleLights) {
    qel::Scene scene;
    qel::ISceneLight* a = scene.CreateLight(nullptr);
    qel::ISceneLight* b = scene.CreateLight(nullptr);
    qel::ISceneLight* inactive = scene.CreateLight(nullptr);
    scene.GetLight(2)->SetActive(false);

    // Without a callback every active light is processed.
    EXPECT_EQ(scene.GetTerrainCallback(), nullptr);
    scene.ProcessViewLights(3, 10);
    EXPECT_TRUE(scene.GetLight(0)->IsVisibleInView(3));
    EXPECT_TRUE(scene.GetLight(1)->IsVisibleInView(3));
    EXPECT_FALSE(scene.GetLight(2)->IsVisibleInView(3));

    // An answer other than 1 clears the view's bit; only lights visible this frame hear the notice.
    SceneTestCallback callback;
    callback.accept = {a, inactive};
    scene.SetTerrainCallback(&callback);
    scene.ProcessViewLights(3, 11);
    EXPECT_TRUE(scene.GetLight(0)->IsVisibleInView(3));
    EXPECT_FALSE(scene.GetLight(1)->IsVisibleInView(3));
    EXPECT_EQ(callback.notices, (std::vector<qel::ISceneLight*>{a}));
    EXPECT_EQ(callback.arguments, (std::vector<uint64_t>{0}));
    EXPECT_EQ(scene.GetLight(0)->GetFrameStamp(), 11u);
    (void)b;

    // The engine's default callback accepts every light.
    qel::TerrainCallback engineDefault;
    EXPECT_EQ(engineDefault.FilterLight(b), 1u);
    scene.SetTerrainCallback(&engineDefault);
    scene.ProcessViewLights(3, 12);
    EXPECT_TRUE(scene.GetLight(1)->IsVisibleInView(3));
    EXPECT_TRUE(a->GetFlagA()); // the flag byte starts at 1
}

} // namespace
