// ISceneTerrainCallback: the one callback a scene holds for its per-view light pass. FilterLight answers 1
// when the view's light processing may handle the light (any other answer keeps the light out of the view);
// OnLightVisible is told, after the pass, about every light still visible in the view this frame (the
// second argument is 0). TerrainCallback is the engine's default: it answers 1 and ignores the notices.
// Called on the thread that runs the light pass.
#pragma once

#include <cstdint>

namespace qel {

class ISceneLight;

class ISceneTerrainCallback {
public:
    virtual ~ISceneTerrainCallback() = default;
    virtual uint32_t FilterLight(ISceneLight* light) = 0;
    virtual void OnLightVisible(ISceneLight* light, uint64_t argument) = 0;
};

class TerrainCallback : public ISceneTerrainCallback {
public:
    uint32_t FilterLight(ISceneLight* /*light*/) override { return 1; }
    void OnLightVisible(ISceneLight* /*light*/, uint64_t /*argument*/) override {}
};

} // namespace qel
