// The render layer: the render device of the game window, created once at start-up with the swap chain's
// size and destroyed at shutdown. Until a graphics back end exists the device keeps its objects in CPU
// memory (qel::MemoryRenderDevice). While it lives it is the process's qel::CommonRenderDevice.
//
// Main thread only. Creation fails (false, nothing created) without a window, with an empty size or when a
// layer exists already.
#pragma once

#include <cstdint>

namespace qel {

class CommonRenderDevice;

bool CreateRenderLayer(void* windowHandle, uint32_t width, uint32_t height);
void DestroyRenderLayer();
// The layer's device, or null.
CommonRenderDevice* GetRenderLayerDevice();
uint32_t GetRenderLayerWidth();
uint32_t GetRenderLayerHeight();

} // namespace qel
