#include "engine/render/MemoryRenderDevice.h"

#include <cstring>
#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(MemoryRenderDeviceTest, RegistersItselfAndCountsTheObjectsItMakes) {
    EXPECT_EQ(CommonRenderDevice::Get(), nullptr);
    {
        MemoryRenderDevice device;
        EXPECT_EQ(CommonRenderDevice::Get(), &device);
        EXPECT_EQ(device.m_arabicText, 0);

        RenderResource* texture = device.CreateEmptyTexture();
        RenderResource* modelData = device.CreateRenderModelData(8);
        ShaderLib* lib = device.CreateEmptyShaderLib(4);
        Material* material = device.CreateMaterial();
        EXPECT_EQ(device.GetLiveObjectCount(), 4u);

        // A texture starts empty and grows as its data arrive.
        EXPECT_EQ(texture->GetData(), nullptr);
        texture->WriteData(reinterpret_cast<const uint8_t*>("tex!"), 2, 4);
        ASSERT_NE(texture->GetData(), nullptr);
        EXPECT_EQ(memcmp(static_cast<uint8_t*>(texture->GetData()) + 2, "tex!", 4), 0);
        texture->Reset(3);
        EXPECT_EQ(memcmp(texture->GetData(), "\0\0\0", 3), 0);
        lib->TakeBytes(reinterpret_cast<const uint8_t*>("shdr"), 0, 4, true);
        EXPECT_EQ(memcmp(lib->GetData(), "shdr", 4), 0);

        // The material takes its staging buffer over and frees it with itself.
        void* buffer = device.AllocateStaging(16, 4);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(device.GetLiveStagingCount(), 1u);
        material->Build(buffer, 16);
        material->Destroy();
        EXPECT_EQ(device.GetLiveStagingCount(), 0u);

        texture->Release();
        modelData->Release();
        lib->Release();
        EXPECT_EQ(device.GetLiveObjectCount(), 0u);
        device.WaitForFrame();
        EXPECT_EQ(device.GetFrameWaitCount(), 1u);
    }
    EXPECT_EQ(CommonRenderDevice::Get(), nullptr);
}

} // namespace
} // namespace qel
