#include "engine/stream/RenderLayer.h"

#include "engine/render/CommonRenderDevice.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

// The layer needs a window and a size, exists once, and is the process's render device while it lives.
TEST(RenderLayerTest, CreatedOnceForAWindowAndSizeAsTheRenderDevice) {
    int window = 0;
    struct Case {
        void* window;
        uint32_t width;
        uint32_t height;
    };
    for (const Case& c : {Case{nullptr, 1280, 720}, Case{&window, 0, 720}, Case{&window, 1280, 0}}) {
        EXPECT_FALSE(CreateRenderLayer(c.window, c.width, c.height));
        EXPECT_EQ(GetRenderLayerDevice(), nullptr);
        EXPECT_EQ(CommonRenderDevice::Get(), nullptr);
    }

    ASSERT_TRUE(CreateRenderLayer(&window, 1280, 720));
    CommonRenderDevice* device = GetRenderLayerDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(CommonRenderDevice::Get(), device);
    EXPECT_EQ(GetRenderLayerWidth(), 1280u);
    EXPECT_EQ(GetRenderLayerHeight(), 720u);
    RenderResource* texture = device->CreateEmptyTexture();
    EXPECT_NE(texture, nullptr) << "the device makes render objects";
    texture->Release();

    EXPECT_FALSE(CreateRenderLayer(&window, 640, 480)) << "one layer at a time";
    EXPECT_EQ(GetRenderLayerDevice(), device);

    DestroyRenderLayer();
    EXPECT_EQ(GetRenderLayerDevice(), nullptr);
    EXPECT_EQ(CommonRenderDevice::Get(), nullptr);
    EXPECT_EQ(GetRenderLayerWidth(), 0u);
}

} // namespace
} // namespace qel
