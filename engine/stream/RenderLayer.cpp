#include "engine/stream/RenderLayer.h"

#include "engine/render/MemoryRenderDevice.h"

#include <memory>

namespace {

struct RenderLayerState {
    std::unique_ptr<qel::MemoryRenderDevice> device;
    uint32_t width = 0;
    uint32_t height = 0;
};

RenderLayerState s_renderLayer;

} // namespace

namespace qel {

bool CreateRenderLayer(void* windowHandle, uint32_t width, uint32_t height) {
    if (windowHandle == nullptr || width == 0 || height == 0 || s_renderLayer.device != nullptr) {
        return false;
    }
    s_renderLayer.device = std::make_unique<MemoryRenderDevice>();
    s_renderLayer.width = width;
    s_renderLayer.height = height;
    return true;
}

void DestroyRenderLayer() {
    s_renderLayer = RenderLayerState();
}

CommonRenderDevice* GetRenderLayerDevice() {
    return s_renderLayer.device.get();
}

uint32_t GetRenderLayerWidth() {
    return s_renderLayer.width;
}

uint32_t GetRenderLayerHeight() {
    return s_renderLayer.height;
}

} // namespace qel
