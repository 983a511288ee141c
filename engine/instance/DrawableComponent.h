// qel::DrawableComponent: the drawables of one instance (component slot 8) and what they share: the draw
// state (last main-view frame, last drawn frame, two primitive-group masks, the component flag byte) and
// the object's bone parameters. The component owns the drawables handed to it and the scene entities it
// creates for them (CreateRenderDrawables, in the scene set with SetEntityScene); at destruction the
// entities go first, then the drawables.
//
// Component flag byte: bit 0 hides every drawable, bit 1 shows its drawables only for effects (as
// IDF_FX_ONLY does for one drawable), bit 5 draws them in the alternate mode. Game thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {

class InstanceDrawable;
class Scene;
class SceneEntity;

struct DrawableDrawState {
    static constexpr uint8_t Flag_Hidden = 0x01;
    static constexpr uint8_t Flag_FxOnly = 0x02;
    static constexpr uint8_t Flag_Alternate = 0x20;

    int32_t lastMainViewFrame = -1;
    int32_t lastDrawnFrame = -1;
    uint64_t groupMasks[2] = {~0ull, ~0ull};
    uint8_t componentFlags = 0;
};

class DrawableComponent {
public:
    explicit DrawableComponent(Instance* owner) : m_owner(owner) {}
    ~DrawableComponent();
    DrawableComponent(const DrawableComponent&) = delete;
    DrawableComponent& operator=(const DrawableComponent&) = delete;

    Instance* GetOwner() const { return m_owner; }
    DrawableDrawState& GetDrawState() { return m_drawState; }

    // Takes the drawable over (IDF_COMPONENT_OWNED is set); false when it could not be stored.
    bool AddDrawable(InstanceDrawable* drawable);
    uint32_t GetDrawableCount() const { return m_drawables.GetCount(); }
    InstanceDrawable* GetDrawable(uint32_t index) const { return m_drawables[index]; }

    // Gives every drawable without a scene entity one, active in the scene, carrying the drawable. Nothing
    // without a scene.
    void CreateRenderDrawables();
    static void SetEntityScene(Scene* scene);
    static Scene* GetEntityScene();

    // The object's bone parameters (one float4 per bone).
    void SetBoneParamCount(uint32_t count) { m_boneParams.Resize(count, Vector3{}); }
    uint32_t GetBoneParamCount() const { return m_boneParams.GetCount(); }
    Vector3* GetBoneParams() { return m_boneParams.GetData(); }
    const Vector3* GetBoneParams() const { return m_boneParams.GetData(); }

private:
    Instance* m_owner;
    DrawableDrawState m_drawState;
    Array<InstanceDrawable*> m_drawables;
    Array<SceneEntity*> m_entities;
    Array<Vector3> m_boneParams;
};

} // namespace qel
