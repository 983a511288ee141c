// LightInstance: one light placed in the world. This part keeps its light data (the light's data record,
// borrowed from the level or object data), the flags and shape it derives from them, and the scene light it
// creates. The flags byte has LightFlag_DeferredType set exactly when the data's light type is 2 or 3; the
// shape byte copies the data's shape. Both are refreshed together whenever the data are set. Main thread.
#pragma once

#include <cstdint>

namespace qel {

class CommonRenderLight;
class ISceneLight;
class Scene;

// The fields of a light's data record that the light instance reads here.
struct LightData {
    uint32_t lightType; // 1, 2 and 3 are the deferred-light types
    uint8_t shape;
};

class LightInstance {
public:
    static constexpr uint8_t LightFlag_DeferredType = 0x8;

    LightInstance() = default;
    explicit LightInstance(const LightData* data) { SetLightData(data); }
    LightInstance(const LightInstance&) = delete;
    LightInstance& operator=(const LightInstance&) = delete;

    // Takes the data (which may be null) and refreshes the flags and the shape from them.
    void SetLightData(const LightData* data);
    const LightData* GetLightData() const { return m_lightData; }
    // The data's light type; 0 without data.
    uint32_t GetLightType() const { return m_lightData != nullptr ? m_lightData->lightType : 0; }
    uint8_t GetFlags() const { return m_flags; }
    uint8_t GetShape() const { return m_shape; }

    // Creates the scene light through the scene (with the given render light), registers this light
    // instance as its owner and announces it to the light manager's notifiers. Answers the scene light, or
    // null when the scene could not make one.
    ISceneLight* CreateRenderLight(Scene& scene, CommonRenderLight* renderLight);
    ISceneLight* GetSceneLight() const { return m_sceneLight; }

private:
    const LightData* m_lightData = nullptr;
    uint8_t m_flags = 0;
    uint8_t m_shape = 0;
    ISceneLight* m_sceneLight = nullptr;
};

} // namespace qel
