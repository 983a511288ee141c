#include "engine/render/CommonRenderLight.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

TEST(CommonRenderLightTest, IntensityComesFromTheDeferredRecordMadeOnFirstUse) {
    qel::DeferredLightList list;
    qel::CommonRenderLight light(&list);
    light.SetIntensity(2.5f);
    EXPECT_EQ(light.GetDeferredRecord(), nullptr);
    EXPECT_FLOAT_EQ(light.GetIntensity(), 2.5f);
    ASSERT_NE(light.GetDeferredRecord(), nullptr);
    EXPECT_EQ(light.GetDeferredRecord()->light, &light);
    light.SetIntensity(0.5f);
    EXPECT_FLOAT_EQ(light.GetIntensity(), 0.5f);
    EXPECT_EQ(list.GetCount(), 0u); // reading the intensity submits nothing
}

TEST(CommonRenderLightTest, SubmissionsAreOncePerFrameAndAtMost1024) {
    qel::DeferredLightList list;
    std::vector<std::unique_ptr<qel::CommonRenderLight>> lights;
    for (uint32_t i = 0; i < qel::DeferredLightList::Capacity + 5; ++i) {
        lights.push_back(std::make_unique<qel::CommonRenderLight>(&list));
    }
    lights[0]->SubmitDeferred();
    lights[0]->SubmitDeferred();
    EXPECT_EQ(list.GetCount(), 1u);
    for (auto& light : lights) {
        light->SubmitDeferred();
    }
    EXPECT_EQ(list.GetCount(), qel::DeferredLightList::Capacity);
    EXPECT_EQ(list.Get(0)->light, lights[0].get());
    EXPECT_EQ(list.Get(1)->light, lights[1].get());

    // A new frame takes the records again, the refused ones included.
    list.BeginFrame();
    EXPECT_EQ(list.GetCount(), 0u);
    lights.back()->SubmitDeferred();
    lights[0]->SubmitDeferred();
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.Get(0)->light, lights.back().get());
}

} // namespace
