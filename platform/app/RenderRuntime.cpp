#include "platform/app/RenderRuntime.h"

#include <atomic>
#include <dlfcn.h>

namespace yv {

namespace {

std::atomic<RenderRuntimeLoader> s_renderRuntimeLoader{nullptr};

RenderRuntime LoadSystemRenderRuntime() {
    RenderRuntime runtime;
    runtime.d3d11Loaded = true;
    runtime.hasD3D11CreateDevice = true;
    // Only asked whether it is there: the Direct3D 12 back end opens it again for its own use.
    if (void* d3d12 = dlopen("libvkd3d-utils.so.1", RTLD_NOW | RTLD_LOCAL)) {
        runtime.hasD3D12CreateDevice = dlsym(d3d12, "D3D12CreateDevice") != nullptr;
        dlclose(d3d12);
    }
    return runtime;
}

} // namespace

RenderRuntime LoadRenderRuntime() {
    const RenderRuntimeLoader loader = s_renderRuntimeLoader.load();
    return loader != nullptr ? loader() : LoadSystemRenderRuntime();
}

void SetRenderRuntimeLoader(RenderRuntimeLoader loader) {
    s_renderRuntimeLoader.store(loader);
}

} // namespace yv
