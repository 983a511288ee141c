// Scene: the lights of the world's scene and the per-view light pass with the installed terrain callback.
//
// The scene owns the lights it creates (freed with the scene). Each light keeps one visibility bit per view
// (32 views) and the device frame in which a view last processed it. The light pass asks the installed
// callback about every active light; lights it accepts (answer 1), or every light without a callback, are
// processed for the view; the others lose the view's bit. After the pass the callback hears about every
// active light still visible in the view whose frame stamp is the current device frame. Main thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/scene/ISceneLight.h"
#include "engine/scene/ISceneTerrainCallback.h"

#include <cstdint>

namespace qel {

class SceneLight : public ISceneLight {
public:
    explicit SceneLight(CommonRenderLight* renderLight) : m_renderLight(renderLight) {}

    void* GetOwner() const override { return m_owner; }
    void SetOwner(void* owner) override { m_owner = owner; }
    CommonRenderLight* GetRenderLight() const override { return m_renderLight; }
    void SetFlagA(bool value) override { m_flagA = value ? 1 : 0; }
    bool GetFlagA() const override { return m_flagA != 0; }

    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    bool IsVisibleInView(uint32_t view) const { return (m_viewMask & (1u << (view & 31))) != 0; }
    uint32_t GetFrameStamp() const { return m_frameStamp; }

private:
    friend class Scene;

    void* m_owner = nullptr;
    CommonRenderLight* m_renderLight;
    uint8_t m_flagA = 1;
    bool m_active = true;
    uint32_t m_viewMask = 0;
    uint32_t m_frameStamp = 0xFFFFFFFFu;
};

class Scene {
public:
    Scene() = default;
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A new active light with that render light (which may be null); null when it cannot be allocated.
    ISceneLight* CreateLight(CommonRenderLight* renderLight);

    void SetTerrainCallback(ISceneTerrainCallback* callback) { m_terrainCallback = callback; }
    ISceneTerrainCallback* GetTerrainCallback() const { return m_terrainCallback; }

    // The light pass of one view (0 to 31) in the given device frame (see the file comment).
    void ProcessViewLights(uint32_t view, uint32_t deviceFrame);

    uint32_t GetLightCount() const { return m_lights.GetCount(); }
    SceneLight* GetLight(uint32_t index) { return m_lights[index]; }
    // Removes and frees a light the scene made (others are ignored).
    void RemoveLight(ISceneLight* light);
    // The scene's sun: the render light of the one directional light that lights the scene, or null.
    void SetSunLight(CommonRenderLight* light) { m_sunLight = light; }
    CommonRenderLight* GetSunLight() const { return m_sunLight; }

private:
    Array<SceneLight*> m_lights;
    ISceneTerrainCallback* m_terrainCallback = nullptr;
    CommonRenderLight* m_sunLight = nullptr;
};

} // namespace qel
