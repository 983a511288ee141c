// A render device that keeps every render object in CPU memory: resources, materials and shader libraries
// hold their bytes in engine arrays and staging memory comes from the default heap. It stands in for the
// device until a graphics back end exists, and serves tools and tests. No frame is ever in flight, so
// WaitForFrame returns at once. Main thread only; counts its live objects and staging blocks.
#pragma once

#include "engine/render/CommonRenderDevice.h"

namespace qel {

class MemoryRenderDevice : public CommonRenderDevice {
public:
    RenderResource* CreateEmptyTexture() override;
    RenderResource* CreateRenderModel() override;
    RenderResource* CreateRenderModelData(uint32_t size) override;
    RenderResource* CreateSHResource() override;
    RenderResource* CreateCubeLut() override;
    Material* CreateMaterial() override;
    ShaderLib* CreateEmptyShaderLib(uint32_t size) override;
    void* AllocateStaging(uint32_t size, uint32_t alignment) override;
    void FreeStaging(void* block) override;
    void WaitForFrame() override;

    uint32_t GetLiveObjectCount() const { return m_liveObjects; }
    uint32_t GetLiveStagingCount() const { return m_liveStaging; }
    uint32_t GetFrameWaitCount() const { return m_frameWaits; }
    // Called by the objects this device made, when they are created and destroyed.
    void CountObject(int delta) { m_liveObjects = uint32_t(int(m_liveObjects) + delta); }

private:
    uint32_t m_liveObjects = 0;
    uint32_t m_liveStaging = 0;
    uint32_t m_frameWaits = 0;
};

} // namespace qel
