#include "engine/stream/SunLight.h"

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Quat.h"
#include "engine/render/CommonRenderLight.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/StreamUnit.h"

#include <cmath>

namespace qel {

namespace {

constexpr uint32_t SunMaxSignalTargets = 64;

// The stream units' own answers: the blend weight the last rendered view left in the unit's record, ready
// when loaded, with level data and initialised; units have no signal slots yet.
class StreamSunUnitSource : public ISunUnitSource {
public:
    float GetSunWeight(uint32_t unitId) const override {
        const StreamUnit* unit = StreamUnit::FindLoaded(unitId);
        return unit != nullptr ? unit->GetBlendWeight() : 0.0f;
    }
    bool IsUnitReady(uint32_t unitId) const override {
        const StreamUnit* unit = StreamUnit::FindLoaded(unitId);
        return unit != nullptr && unit->GetLevelData() != nullptr &&
               (unit->GetUnitFlags() & StreamUnit::UnitFlag_Initialised) != 0;
    }
    uint32_t GetSignalTargets(uint32_t /*unitId*/, uint32_t* /*out*/, uint32_t /*capacity*/) const override {
        return 0;
    }
};

StreamSunUnitSource s_streamSunUnitSource;
ISunUnitSource* s_sunUnitSource = nullptr;

// The owner's rotation as a quaternion; a mirrored frame has its first row negated first.
Quat SunOwnerRotation(const LightInstance* owner) {
    Quat q;
    if (owner == nullptr) {
        return q;
    }
    Matrix m = owner->GetWorldTransform();
    if (Dot(Cross(m[0], m[1]), m[2]) < 0.0f) {
        m[0] = -m[0];
    }
    MatrixToQuat(q, m);
    return q;
}

Vector3 SunLerp(const Vector3& a, const Vector3& b, float t) {
    return Vector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                   a.w + (b.w - a.w) * t};
}

float SunClamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

bool SunChannelFadingOut(const LightManager& manager, const LightInstance& owner) {
    return manager.IsChannelFadingOut(owner.GetChannel()) ||
           manager.IsLightGroupFadingOut(owner.GetGroupRef());
}

} // namespace

void SetSunUnitSource(ISunUnitSource* source) {
    s_sunUnitSource = source;
}

ISunUnitSource& GetSunUnitSource() {
    return s_sunUnitSource != nullptr ? *s_sunUnitSource : s_streamSunUnitSource;
}

DefaultSunLightInterpolationCallback& DefaultSunLightInterpolationCallback::GetInstance() {
    static DefaultSunLightInterpolationCallback callback;
    return callback;
}

CommonRenderLight* DefaultSunLightInterpolationCallback::Interpolate(uint32_t unitId) {
    LightManager* manager = LightManager::Get();
    UnitSunData* base = manager != nullptr ? manager->GetUnitSunData(unitId) : nullptr;
    if (base == nullptr) {
        return nullptr;
    }
    const ISunUnitSource& source = GetSunUnitSource();
    CommonRenderLight* result = nullptr;
    Quat rotation;
    Vector3 colour;
    float intensity = 0.0f;
    if (base->primaryLight != nullptr) {
        result = base->primaryLight;
        rotation = SunOwnerRotation(base->primaryOwner);
        colour = base->primaryColour;
        intensity = base->primaryIntensity;
    } else if (base->secondaryLight != nullptr) {
        result = base->secondaryLight;
        rotation = SunOwnerRotation(base->secondaryOwner);
        colour = base->secondaryColour;
        intensity = base->secondaryIntensity;
    }
    const bool hasBaseLight = result != nullptr;
    const float baseWeight = source.GetSunWeight(unitId);
    float lightWeightSum = hasBaseLight ? baseWeight : 0.0f;
    float intensityWeightSum = baseWeight;
    if (hasBaseLight && base->secondaryLight != nullptr && base->secondaryLight != result) {
        const float w = SunClamp01(base->secondaryWeight);
        Quat blended;
        QuatSlerp(blended, rotation, SunOwnerRotation(base->secondaryOwner), w);
        rotation = blended;
        colour = SunLerp(colour, base->secondaryColour, w);
        intensity = (1.0f - w) * intensity + w * base->secondaryIntensity;
    }

    uint32_t targets[SunMaxSignalTargets];
    const uint32_t count = source.GetSignalTargets(unitId, targets, SunMaxSignalTargets);
    float largest = 0.0f;
    for (uint32_t i = 0; i < count && i < SunMaxSignalTargets; ++i) {
        const uint32_t target = targets[i];
        bool seen = false;
        for (uint32_t j = 0; j < i; ++j) {
            seen = seen || targets[j] == target;
        }
        if (seen || !source.IsUnitReady(target)) {
            continue;
        }
        const float w = source.GetSunWeight(target);
        UnitSunData* sun = manager->GetUnitSunData(target);
        if (!(w > 0.0f) || sun == nullptr) {
            continue;
        }
        CommonRenderLight* light = sun->primaryLight != nullptr ? sun->primaryLight : sun->secondaryLight;
        float unitIntensity = 0.0f;
        if (light != nullptr) {
            const bool primary = sun->primaryLight != nullptr;
            const Quat unitRotation = SunOwnerRotation(primary ? sun->primaryOwner : sun->secondaryOwner);
            const Vector3& unitColour = primary ? sun->primaryColour : sun->secondaryColour;
            unitIntensity = primary ? sun->primaryIntensity : sun->secondaryIntensity;
            if (result != nullptr) {
                const float t = w / (w + lightWeightSum);
                Quat blended;
                QuatSlerp(blended, rotation, unitRotation, t);
                rotation = blended;
                colour = SunLerp(colour, unitColour, t);
                if (!hasBaseLight && w > largest) {
                    result = light;
                    largest = w;
                }
            } else {
                result = light;
                largest = w;
                rotation = unitRotation;
                colour = unitColour;
            }
            lightWeightSum += w;
        }
        intensityWeightSum += w;
        intensity += (w / intensityWeightSum) * (unitIntensity - intensity);
    }
    if (result == nullptr) {
        return nullptr;
    }
    Matrix transform = result->GetTransform();
    Matrix rotated;
    QuatToMatrix(rotated, rotation);
    for (int row = 0; row < 3; ++row) {
        transform[row] = rotated[row];
    }
    result->SetTransform(transform);
    result->GetParams().colour = colour;
    result->SetIntensity(intensity);
    return result;
}

void UpdateUnitSun(const LightManager& manager, uint32_t /*unitId*/, UnitSunData& sun) {
    if (sun.primaryLight == nullptr && sun.secondaryLight == nullptr) {
        return;
    }
    if (sun.primaryLight != nullptr && sun.primaryOwner != nullptr) {
        const LightInstance& owner = *sun.primaryOwner;
        const uint8_t flags = owner.GetLightFlags();
        const bool stays =
            (owner.GetState() & (LightInstance::State_UnitHidden | LightInstance::State_PassHidden1)) == 0 &&
            (flags & LightInstance::LightFlag_Directional) != 0 &&
            (flags & LightInstance::LightFlag_Enabled) != 0 &&
            manager.IsLightEnabled(owner.GetChannel(), owner.GetGroupRef());
        if (!stays) {
            sun.primaryLight = nullptr;
            sun.primaryOwner = nullptr;
            sun.primaryValid = 0;
        } else if (SunChannelFadingOut(manager, owner)) {
            sun.secondaryLight = sun.primaryLight;
            sun.secondaryOwner = sun.primaryOwner;
            sun.secondaryColour = sun.primaryColour;
            sun.secondaryIntensity = sun.primaryIntensity;
            sun.secondaryWeight = 1.0f;
            sun.primaryLight = nullptr;
            sun.primaryOwner = nullptr;
            sun.primaryValid = 0;
        }
    }
    if (sun.secondaryLight != nullptr && sun.secondaryOwner != nullptr &&
        !SunChannelFadingOut(manager, *sun.secondaryOwner)) {
        sun.secondaryLight = nullptr;
        sun.secondaryOwner = nullptr;
        sun.secondaryWeight = 0.0f;
    }
}

bool PointInProjectedTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& point,
                              const Vector3& normal) {
    const float nx = std::fabs(normal.x);
    const float ny = std::fabs(normal.y);
    const float nz = std::fabs(normal.z);
    int u = 0;
    int v = 1;
    if (nx >= ny && nx >= nz) {
        u = 1;
        v = 2;
    } else if (ny >= nz) {
        u = 0;
        v = 2;
    }
    auto at = [](const Vector3& p, int axis) { return (&p.x)[axis]; };
    auto edge = [&](const Vector3& p, const Vector3& q) {
        return (at(q, u) - at(p, u)) * (at(point, v) - at(p, v)) -
               (at(q, v) - at(p, v)) * (at(point, u) - at(p, u));
    };
    const float e0 = edge(a, b);
    const float e1 = edge(b, c);
    const float e2 = edge(c, a);
    return (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) || (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f);
}

} // namespace qel
