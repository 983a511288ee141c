// The resource-type handlers that the resolve system registers at start-up: effects (32), cameras (42),
// camera shakes (43) and graphics overrides (75). Each is stateless and only overrides OnUnload, which drops
// what the owning subsystem built from the RIR record: the effects and camera subsystems, and the game's
// render layer, install their unload hooks at their own start-up. An unset hook does nothing.
//
// Main thread only. The handlers are created once and never destroyed.
#pragma once

#include "engine/files/resolve/ResourceTypeHandler.h"

namespace qel {

using ResourceUnloadHook = void (*)(int32_t rirId);

constexpr uint32_t ResourceType_FX = 32;
constexpr uint32_t ResourceType_Camera = 42;
constexpr uint32_t ResourceType_CameraShake = 43;
constexpr uint32_t ResourceType_Scaleform = 50;
constexpr uint32_t ResourceType_GraphicsOverride = 75;

class FXResourceType : public ResourceTypeHandler {
public:
    void OnUnload(int32_t rirId) override;
    static void SetUnloadHook(ResourceUnloadHook hook);
};

class CameraResourceType : public ResourceTypeHandler {
public:
    void OnUnload(int32_t rirId) override;
    static void SetUnloadHook(ResourceUnloadHook hook);
};

class CameraShakeResourceType : public ResourceTypeHandler {
public:
    void OnUnload(int32_t rirId) override;
    static void SetUnloadHook(ResourceUnloadHook hook);
};

class GraphicsOverrideResourceType : public ResourceTypeHandler {
public:
    void OnUnload(int32_t rirId) override;
    static void SetUnloadHook(ResourceUnloadHook hook);
};

// Builds the four handlers (once) and stores them in the resource-type table.
void RegisterResourceTypes();

} // namespace qel
