// ISceneLight: a light of the scene as other subsystems see it. The object that created it (for a light of
// the world, its qel::LightInstance) registers itself as the owner; the light's render light is the
// qel::CommonRenderLight the renderer draws. The scene owns its lights; the interface hands out borrowed
// pointers. Main-thread data, read by the scene's light pass.
#pragma once

#include <cstdint>

namespace qel {

class CommonRenderLight;

class ISceneLight {
public:
    virtual ~ISceneLight() = default;

    // The owner registered with SetOwner, or null.
    virtual void* GetOwner() const = 0;
    virtual void SetOwner(void* owner) = 0;
    // The light's render light, or null.
    virtual CommonRenderLight* GetRenderLight() const = 0;
    // A stored flag byte (1 by default) that the renderer reads.
    virtual void SetFlagA(bool value) = 0;
    virtual bool GetFlagA() const = 0;
};

} // namespace qel
