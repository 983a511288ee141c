// The Direct3D runtimes the application object loads when it is constructed. Here Direct3D 11 is our own
// device, built into the program, so it is always present with its device-creation entry; Direct3D 12 is
// vkd3d on Vulkan ("libvkd3d-utils.so.1" and its D3D12CreateDevice), present only when that library opens.
// The loader is replaceable so that tests can answer "missing" for either. Thread-safe.
#pragma once

namespace yv {

struct RenderRuntime {
    bool d3d11Loaded = false;          // the Direct3D 11 runtime could be loaded
    bool hasD3D11CreateDevice = false; // ... and offers its device-creation entry
    bool hasD3D12CreateDevice = false; // the Direct3D 12 runtime and its entry (failures are silent)
};

using RenderRuntimeLoader = RenderRuntime (*)();

// What the installed loader finds (the system's runtimes unless a test installed a loader).
RenderRuntime LoadRenderRuntime();
// Null restores the system loader.
void SetRenderRuntimeLoader(RenderRuntimeLoader loader);

} // namespace yv
