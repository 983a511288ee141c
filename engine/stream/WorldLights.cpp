#include "engine/stream/WorldLights.h"

#include "engine/instance/Instance.h"
#include "engine/render/CommonRenderLight.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/WorldScene.h"

#include <cmath>

namespace qel {

namespace {

constexpr uint32_t WorldLightOwnerNoSelfLighting = 0x400000u;

// The scene's drawable steps: the queued walk, and the parallel form on the world job chain, which also
// makes the missing scene entities.
QueuedDrawableSteps WorldLightSceneDrawableSteps() {
    QueuedDrawableSteps steps;
    steps.queued = &UpdateQueuedDrawables;
    steps.full = &UpdateInstanceDrawables;
    return steps;
}

struct WorldLightsState {
    QueuedDrawableSteps drawables = WorldLightSceneDrawableSteps();
    Array<LightInstance*> shadowCandidates;
    Vector3 predictedCamera;
    bool predictedPending = false;
    bool rayTracing = false;
};

WorldLightsState& Lights() {
    static WorldLightsState state;
    return state;
}

float WorldLightMin(float a, float b) {
    return a < b ? a : b;
}

float WorldLightClamp(float v, float low, float high) {
    return v < low ? low : (v > high ? high : v);
}

// The tracked light S, when it may show this view: not hidden, enabled, and no other shown sun enabled.
LightInstance* WorldLightTrackedSun(const LightManager& manager) {
    LightInstance* tracked = manager.GetTrackedLightSource();
    if (tracked == nullptr || tracked->IsKeptDark() ||
        (tracked->GetLightFlags() & LightInstance::LightFlag_Enabled) == 0) {
        return nullptr;
    }
    for (const LightInstance* light : manager.GetDirectionalLights()) {
        if (light != tracked && !light->IsKeptDark() &&
            (light->GetLightFlags() & LightInstance::LightFlag_Enabled) != 0) {
            return nullptr;
        }
    }
    return tracked;
}

// Fills the unit's sun slots from a shown sun light; false when the unit keeps no sun slots.
bool WorldLightFillSun(LightManager& manager, LightInstance& light, uint32_t unitId, float intensity) {
    UnitSunData* sun = manager.GetUnitSunData(unitId);
    if (sun == nullptr) {
        return false;
    }
    CommonRenderLight* renderLight = light.GetRenderLight();
    const uint32_t channel = light.GetChannel();
    const uint32_t groupRef = light.GetGroupRef();
    if (sun->primaryLight == nullptr && sun->secondaryLight != renderLight &&
        !manager.IsChannelFadingOut(channel) && !manager.IsLightGroupFadingOut(groupRef)) {
        sun->primaryLight = renderLight;
        sun->primaryOwner = &light;
    }
    if (sun->primaryLight == renderLight) {
        sun->primaryColour = light.GetColour();
        sun->primaryIntensity = intensity;
        sun->primaryValid = 1;
    } else if (sun->secondaryLight == renderLight) {
        sun->secondaryColour = light.GetColour();
        sun->secondaryIntensity = intensity;
        sun->secondaryWeight = manager.GetLightGroupOnValue(groupRef) * manager.GetChannelOnValue(channel);
    }
    return true;
}

void WorldLightForView(LightManager& manager, LightInstance& light, const Vector3& camera,
                       LightInstance* trackedSun, bool trackedExcluded) {
    const uint8_t* def = light.GetDefinition();
    const uint8_t flags = light.GetLightFlags();
    const bool sun = (flags & LightInstance::LightFlag_Directional) != 0;
    const bool isTracked = &light == manager.GetTrackedLightSource();
    bool skip = def == nullptr || light.IsKeptDark() || (flags & LightInstance::LightFlag_Enabled) == 0 ||
                (isTracked && trackedExcluded);
    if (!skip) {
        const size_t filter = Lights().rayTracing ? LightDef_ShownNormal : LightDef_ShownAlternative;
        skip = def[filter] == 0;
    }
    if (!skip && light.GetRenderLight() == nullptr && !light.CreateRenderLight()) {
        skip = true; // tried again next view
    }
    if (skip) {
        if ((light.GetState() & LightInstance::State_Shown) != 0 && !sun) {
            light.ReleaseRenderLight();
            light.SetStateBits(LightInstance::State_Shown, false);
        }
        return;
    }
    CommonRenderLight* renderLight = light.GetRenderLight();

    // The distance fade.
    float l = 1.0f;
    bool shown = true;
    if ((flags & LightInstance::LightFlag_DistanceFade) != 0 && !sun) {
        float d2 = 0.0f;
        if (light.GetLightType() == 2 && (flags & LightInstance::LightFlag_PointDistance) == 0) {
            const float d = renderLight->DistanceTo(camera, false);
            d2 = d * d;
        } else {
            d2 = LengthSquared(camera - light.GetWorldTransform()[3]);
        }
        shown = ComputeLightDistanceFade(
            light.GetFadeParameters(), d2,
            (light.GetLightFlags2() & LightInstance::LightFlag2_InvertedFade) != 0, &l);
    }
    if (!sun) {
        light.SetDistanceFade(l);
        if (shown && (flags & LightInstance::LightFlag_ViewPosition) != 0) {
            renderLight->SetViewPosition(camera);
        }
        const bool wasShown = (light.GetState() & LightInstance::State_Shown) != 0;
        if (shown != wasShown) {
            light.SetStateBits(LightInstance::State_Shown, shown);
            renderLight->SetEnabled(shown);
        }
    }
    if (shown) {
        const uint32_t channel = light.GetChannel();
        const uint32_t groupRef = light.GetGroupRef();
        const float h = manager.GetChannelOnValue(channel) * manager.GetLightGroupOnValue(groupRef) *
                        manager.GetChannelIntensityScale(channel) *
                        manager.GetLightGroupIntensityScale(groupRef) * l;
        const bool fixed = (flags & LightInstance::LightFlag_AreaShape) != 0;
        const float intensity =
            light.GetBaseIntensity() * light.GetIntensityMultiplier() * (fixed ? 1.0f : h);
        const uint32_t unitId =
            isTracked && trackedSun != nullptr ? manager.GetTrackedLightUnitId() : light.GetUnitId();
        if (!(sun && WorldLightFillSun(manager, light, unitId, intensity))) {
            RenderLightParams& params = renderLight->GetParams();
            if (fixed) {
                params.dimmer = h;
            }
            params.colour = light.GetColour();
            renderLight->SetIntensity(intensity);
            params.parameterC = light.GetParameterC();
            params.parameterA = light.GetParameterA();
            if ((light.GetLightFlags2() & LightInstance::LightFlag2_PassFade) != 0) {
                params.fadeFactor = l;
            }
            params.size = light.GetRangeScale() * light.GetRadius();
        }
        const bool castsShadows = (light.GetOverrideFlags() & LightInstance::Override_CastsShadows) != 0;
        const WorldLightsState& state = Lights();
        bool candidate = castsShadows && (sun || renderLight->IsAlwaysShadowed());
        if (castsShadows && !candidate && state.predictedPending) {
            const float distance =
                renderLight->DistanceTo(state.predictedCamera, (def[LightDef_ShadowTestMode] & 1u) != 0);
            candidate = distance <= ReadLightDef<float>(def, LightDef_ShadowDistance);
        }
        if (candidate) {
            Lights().shadowCandidates.PushBack(&light);
        }
    }
    if ((flags & LightInstance::LightFlag_Attached) != 0 && light.GetAttachedInstance() != 0) {
        light.FollowInstance(light.GetAttachedInstance(), false);
        if ((light.GetState() & LightInstance::State_OwnerChecked) == 0) {
            if (const ::Instance* owner = ::Instance::FindByUniqueID(light.GetAttachedInstance())) {
                light.SetStateBits(LightInstance::State_OwnerChecked, true);
                if ((owner->m_flags & WorldLightOwnerNoSelfLighting) != 0) {
                    renderLight->SetOwnerLighting(false);
                }
            }
        }
    }
}

} // namespace

void SetQueuedDrawableSteps(const QueuedDrawableSteps& steps) {
    const QueuedDrawableSteps scene = WorldLightSceneDrawableSteps();
    Lights().drawables.queued = steps.queued != nullptr ? steps.queued : scene.queued;
    Lights().drawables.full = steps.full != nullptr ? steps.full : scene.full;
}

void UpdateWorldLights(bool full, float frameStep, uint32_t cameraUnitId, bool skipLights) {
    if (skipLights) {
        return;
    }
    if (LightManager* manager = LightManager::Get()) {
        manager->Update(frameStep, cameraUnitId);
    }
    // The queued drawables follow the lights: the full update's parallel step, else the queued walk.
    const QueuedDrawableSteps& steps = Lights().drawables;
    (full ? steps.full : steps.queued)();
}

bool ComputeLightDistanceFade(const float* fade, float d2, bool inverted, float* factor) {
    const float fadeDistance = fade[0];
    float l = 1.0f;
    if (d2 >= fadeDistance * fadeDistance) {
        *factor = l;
        return inverted;
    }
    const float w = std::sqrt(d2);
    const float r = WorldLightMin(fade[2], fadeDistance);
    const float start = fadeDistance - r;
    const float nearDistance = WorldLightMin(start, fade[3]);
    if (w >= start && r > 0.0f) {
        l = 1.0f - (w - start) / r;
    } else if (w < nearDistance) {
        const float n = WorldLightMin(fade[4], nearDistance);
        const float k = n <= 0.0f ? 1.0f : WorldLightMin(1.0f, (nearDistance - w) / n);
        l = (1.0f - k) + k * fade[1];
    }
    if (inverted) {
        l = 1.0f - l;
    }
    *factor = WorldLightClamp(l, 0.0f, 1.0f);
    return l > 0.0f;
}

void UpdateLightsForView(const Vector3& cameraPosition) {
    // The world's jobs (drawables, lights) must be done before the view reads the lights they update.
    WaitForWorldJobs();
    WorldLightsState& state = Lights();
    state.shadowCandidates.Resize(0);
    LightManager* manager = LightManager::Get();
    if (manager == nullptr) {
        return;
    }
    LightInstance* trackedSun = WorldLightTrackedSun(*manager);
    const bool trackedExcluded = trackedSun == nullptr;
    // A light may be released (and leave the list) during the pass: walk a copy.
    const Array<LightInstance*> lights = manager->GetAllLights();
    for (LightInstance* light : lights) {
        WorldLightForView(*manager, *light, cameraPosition, trackedSun, trackedExcluded);
    }
}

const Array<LightInstance*>& GetShadowCandidates() {
    return Lights().shadowCandidates;
}

void SetPredictedCameraPosition(const Vector3& position) {
    Lights().predictedCamera = position;
    Lights().predictedPending = true;
}

void ClearPredictedCameraPosition() {
    Lights().predictedPending = false;
}

void ShiftWorldLights(const Vector3& delta) {
    LightManager* manager = LightManager::Get();
    if (manager == nullptr) {
        return;
    }
    manager->ShiftOrigin(delta);
    for (LightInstance* light : manager->GetAllLights()) {
        light->ShiftRenderLight(delta);
    }
}

void SetRayTracingActive(bool active) {
    Lights().rayTracing = active;
}

bool IsRayTracingActive() {
    return Lights().rayTracing;
}

} // namespace qel
