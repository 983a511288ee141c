// The render device as the rest of the engine sees it: factories of the empty render objects that resource
// sections fill, staging memory, the wait for the current frame, and the Arabic-text flag that the language
// code sets and the interface drawing reads.
//
// One device at a time: it registers itself on construction and leaves on destruction; Get() answers null
// while none exists, and callers then do nothing. Lower subsystems (the resolve system, the language code)
// reach it only through Get() and virtual calls, so they need not link the render library. This device keeps
// every object in CPU memory; back ends derive from it. Factories and staging are main-thread operations
// except where a section's own lock serialises them. Allocation failure answers null.
#pragma once

#include "engine/render/RenderResource.h"

#include <cstdint>

namespace qel {

class CommonRenderDevice {
public:
    CommonRenderDevice();
    virtual ~CommonRenderDevice();
    CommonRenderDevice(const CommonRenderDevice&) = delete;
    CommonRenderDevice& operator=(const CommonRenderDevice&) = delete;

    // The live device, or null.
    static CommonRenderDevice* Get() { return s_device; }

    // Empty render resources of resource type 5, 26, 27, 116 and 117.
    virtual RenderResource* CreateEmptyTexture();
    virtual RenderResource* CreateRenderModel();
    virtual RenderResource* CreateRenderModelData(uint32_t size);
    virtual RenderResource* CreateSHResource();
    virtual RenderResource* CreateCubeLut();
    virtual Material* CreateMaterial();
    virtual ShaderLib* CreateEmptyShaderLib(uint32_t size);
    // Staging memory; alignment is a power of two (0 or 1 for none).
    virtual void* AllocateStaging(uint32_t size, uint32_t alignment);
    virtual void FreeStaging(void* block);
    // Waits until the current frame has completed.
    virtual void WaitForFrame();

    // Counters for the render diagnostics (and tests).
    uint32_t GetLiveObjectCount() const { return m_liveObjects; }
    uint32_t GetLiveStagingCount() const { return m_liveStaging; }
    uint32_t GetFrameWaitCount() const { return m_frameWaits; }
    // Called by the objects this device made, when they are created and destroyed.
    void CountObject(int delta) { m_liveObjects = uint32_t(int(m_liveObjects) + delta); }

    // Whether the text language is Arabic; passed to the interface drawing of each frame.
    uint8_t m_arabicText = 0;

private:
    inline static CommonRenderDevice* s_device = nullptr;
    uint32_t m_liveObjects = 0;
    uint32_t m_liveStaging = 0;
    uint32_t m_frameWaits = 0;
};

} // namespace qel
