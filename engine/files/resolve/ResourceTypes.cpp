#include "engine/files/resolve/ResourceTypes.h"

namespace qel {

namespace {
ResourceUnloadHook g_fxUnloadHook = nullptr;
ResourceUnloadHook g_cameraUnloadHook = nullptr;
ResourceUnloadHook g_cameraShakeUnloadHook = nullptr;
ResourceUnloadHook g_graphicsOverrideUnloadHook = nullptr;

void RunResourceUnloadHook(ResourceUnloadHook hook, int32_t rirId) {
    if (hook != nullptr) {
        hook(rirId);
    }
}
} // namespace

void FXResourceType::OnUnload(int32_t rirId) {
    RunResourceUnloadHook(g_fxUnloadHook, rirId);
}

void FXResourceType::SetUnloadHook(ResourceUnloadHook hook) {
    g_fxUnloadHook = hook;
}

void CameraResourceType::OnUnload(int32_t rirId) {
    RunResourceUnloadHook(g_cameraUnloadHook, rirId);
}

void CameraResourceType::SetUnloadHook(ResourceUnloadHook hook) {
    g_cameraUnloadHook = hook;
}

void CameraShakeResourceType::OnUnload(int32_t rirId) {
    RunResourceUnloadHook(g_cameraShakeUnloadHook, rirId);
}

void CameraShakeResourceType::SetUnloadHook(ResourceUnloadHook hook) {
    g_cameraShakeUnloadHook = hook;
}

void GraphicsOverrideResourceType::OnUnload(int32_t rirId) {
    RunResourceUnloadHook(g_graphicsOverrideUnloadHook, rirId);
}

void GraphicsOverrideResourceType::SetUnloadHook(ResourceUnloadHook hook) {
    g_graphicsOverrideUnloadHook = hook;
}

void RegisterResourceTypes() {
    // Created once with the global operator new and never destroyed.
    static FXResourceType* const fx = new FXResourceType();
    static CameraResourceType* const camera = new CameraResourceType();
    static CameraShakeResourceType* const cameraShake = new CameraShakeResourceType();
    static GraphicsOverrideResourceType* const graphicsOverride = new GraphicsOverrideResourceType();
    RegisterResourceTypeHandler(ResourceType_FX, fx);
    RegisterResourceTypeHandler(ResourceType_Camera, camera);
    RegisterResourceTypeHandler(ResourceType_CameraShake, cameraShake);
    RegisterResourceTypeHandler(ResourceType_GraphicsOverride, graphicsOverride);
}

} // namespace qel
