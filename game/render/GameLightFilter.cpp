#include "game/render/GameLightFilter.h"

#include "engine/render/CommonRenderLight.h"
#include "engine/scene/ISceneLight.h"
#include "engine/stream/LightInstance.h"

namespace {

const qel::LightInstance* LightFilterOwner(const qel::ISceneLight* light) {
    return static_cast<const qel::LightInstance*>(light->GetOwner());
}

bool IsDeferredLightType(uint32_t type) {
    return type == 1 || type == 2 || type == 3;
}

} // namespace

// The filter's "light type" is the light's shape (definition value 112) and its "shape" the light's type
// (value 108).
bool IsTypeOneLight(const qel::ISceneLight* light) {
    return LightFilterOwner(light)->GetLightShape() == 1;
}

uint32_t GameLightFilter::Classify(qel::ISceneLight* light) const {
    if (light == nullptr) {
        return Dropped;
    }
    qel::CommonRenderLight* renderLight = light->GetRenderLight();
    const qel::LightInstance* owner = LightFilterOwner(light);
    if (renderLight == nullptr || owner == nullptr) {
        return Dropped;
    }
    const uint32_t type = owner->GetLightShape();
    const uint32_t shape = owner->GetLightType();
    if ((owner->GetLightFlags() & qel::LightInstance::LightFlag_AreaShape) != 0) {
        if (shape != 0 && shape != 4) {
            return Dropped;
        }
    } else if (shape == 4) {
        return Dropped;
    }
    // NaN fails this test too.
    if (!(renderLight->GetIntensity() > 0.0f)) {
        return Dropped;
    }
    if (type == 2 || type == 3) {
        SubmitIfDeferredType(light);
        return Submitted;
    }
    return Normal;
}

void GameLightFilter::OnLightVisible(qel::ISceneLight* light) const {
    if (light != nullptr && light->GetRenderLight() != nullptr && light->GetOwner() != nullptr) {
        SubmitIfDeferredType(light);
    }
}

void GameLightFilter::SubmitIfDeferredType(qel::ISceneLight* light) const {
    if (IsDeferredLightType(LightFilterOwner(light)->GetLightShape())) {
        light->GetRenderLight()->SubmitDeferred();
    }
}
