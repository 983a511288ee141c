#include "engine/camera/CameraComponent.h"

#include "engine/camera/CameraManager.h"
#include "engine/core/math/Geometry.h"
#include "engine/instance/Instance.h"
#include "engine/stream/StreamSignalTable.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/UnitLevelData.h"

#include <algorithm>
#include <cmath>

using qel::StreamSignal;
using qel::StreamUnit;
using qel::StreamUnitLink;
using qel::StreamUnitLinkList;
using qel::UnitEnvironment;
using qel::Vector3;

namespace {

CameraEnvironmentOutput*& EnvironmentOutput() {
    static CameraEnvironmentOutput* output = nullptr;
    return output;
}

// A unit takes part in blending when it is loaded, has level data and has finished its set-up.
bool BlendUnitTakesPart(const StreamUnit* unit) {
    return unit != nullptr && unit->GetState() == StreamUnit::State_Loaded && unit->GetLevelData() != nullptr &&
           (unit->GetUnitFlags() & StreamUnit::UnitFlag_Initialised) != 0;
}

const qel::LevelRenderSettings* BlendSettings(const StreamUnit* unit) {
    return unit->GetLevelData() != nullptr ? unit->GetLevelData()->renderSettings : nullptr;
}

// Whether an earlier slot of the list leads to the same unit (a neighbour is blended once).
bool BlendSeenEarlier(const StreamUnitLinkList* slots, uint32_t index) {
    for (uint32_t i = 0; i < index; ++i) {
        if (slots->links[i].targetUnitId == slots->links[index].targetUnitId) {
            return true;
        }
    }
    return false;
}

// Whether p lies in the triangle (a, b, c) seen along the axis on which the normal is largest; a point on
// an edge counts as inside.
bool BlendPointInProjectedTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c,
                                   const Vector3& normal) {
    const float nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
    auto project = [&](const Vector3& v, float* u, float* w) {
        if (nx >= ny && nx >= nz) {
            *u = v.y;
            *w = v.z;
        } else if (ny >= nz) {
            *u = v.x;
            *w = v.z;
        } else {
            *u = v.x;
            *w = v.y;
        }
    };
    float pu, pv, au, av, bu, bv, cu, cv;
    project(p, &pu, &pv);
    project(a, &au, &av);
    project(b, &bu, &bv);
    project(c, &cu, &cv);
    const float e0 = (bu - au) * (pv - av) - (bv - av) * (pu - au);
    const float e1 = (cu - bu) * (pv - bv) - (cv - bv) * (pu - bu);
    const float e2 = (au - cu) * (pv - cv) - (av - cv) * (pu - cu);
    const bool anyNegative = e0 < 0.0f || e1 < 0.0f || e2 < 0.0f;
    const bool anyPositive = e0 > 0.0f || e1 > 0.0f || e2 > 0.0f;
    return !(anyNegative && anyPositive);
}

// The neighbour's share before normalising, from the camera position p (in the camera unit's space), the
// signal and the blend distance g: 0 outside the grown box or beyond g, rising to 1 at the opening.
float BlendLinkWeight(const Vector3& p, const StreamSignal& signal, float g) {
    if (!(g > 0.0f)) {
        return 0.0f;
    }
    if (!(p.x > signal.boxMin.x - g && p.x < signal.boxMax.x + g && p.y > signal.boxMin.y - g &&
          p.y < signal.boxMax.y + g && p.z > signal.boxMin.z - g && p.z < signal.boxMax.z + g)) {
        return 0.0f;
    }
    const Vector3& n = signal.normal;
    const float nn = Dot(n, n);
    if (!(nn > 0.0f)) {
        return 0.0f;
    }
    const Vector3 projection = p - n * (Dot(p - signal.corners[0], n) / nn);
    float a = g - Length(p - projection);
    if (a > 0.0f) {
        const Vector3* c = signal.corners;
        if (!BlendPointInProjectedTriangle(projection, c[0], c[1], c[3], n) &&
            !BlendPointInProjectedTriangle(projection, c[1], c[2], c[3], n)) {
            float nearest = g + 1.0f;
            for (uint32_t i = 0; i < 4; ++i) {
                nearest = std::min(nearest, qel::DistancePointToSegment(c[i], c[(i + 1) % 4], p));
            }
            a = g - nearest;
        }
    }
    return a > 0.0f ? a / g : 0.0f;
}

Vector3 BlendColour(const uint8_t (&rgb)[3], float scale) {
    return {float(rgb[0]) * scale, float(rgb[1]) * scale, float(rgb[2]) * scale, 0.0f};
}

Vector3 BlendLerp(const Vector3& from, const Vector3& to, float u) {
    return to * u + from * (1.0f - u);
}

// The easing of an override's progress: 1 sine in, 2 sine out, 3 sine in-out, 4 cubic Bezier (smooth
// start and end), other kinds linear.
float BlendEase(float t, int32_t kind) {
    constexpr float halfPi = 1.5707963f;
    switch (kind) {
    case 1:
        return 1.0f - std::cos(t * halfPi);
    case 2:
        return std::sin(t * halfPi);
    case 3:
        return 0.5f - 0.5f * std::cos(t * 2.0f * halfPi);
    case 4:
        return t * t * (3.0f - 2.0f * t);
    default:
        return t;
    }
}

// Split distances from a split record: the own ones (fractions of the scale unless absolute, a fraction
// taken at most 1), each missing one copied from the one before.
void BlendSplits(float (&out)[4], int32_t count, uint8_t absolute, const float (&values)[4], float scale) {
    for (int32_t i = 0; i < 4; ++i) {
        if (i == 0 || i < count) {
            out[i] = absolute != 0 ? values[i] : std::min(values[i], 1.0f) * scale;
        } else {
            out[i] = out[i - 1];
        }
    }
}

// What UpdateEnvironment accumulates over the camera unit and its neighbours.
struct EnvironmentSum {
    int32_t ambient[3] = {};
    float distance = 0.0f;
    CameraShadowSettings shadow;
    Vector3 colour1;
    Vector3 colour2;
    Vector3 colour3;
    Vector3 pair;
    Vector3 quad;
};

void BlendAddUnit(EnvironmentSum& sum, const StreamUnit* unit, float w, bool underwater, bool first,
                  CameraEnvironmentOutput* output, int32_t view) {
    const qel::LevelRenderSettings* settings = BlendSettings(unit);
    if (settings != nullptr) {
        const uint8_t(&ambient)[3] = underwater ? settings->ambientUnder : settings->ambientAbove;
        for (uint32_t k = 0; k < 3; ++k) {
            sum.ambient[k] += int32_t(float(ambient[k]) * w);
        }
        const float scale = underwater ? settings->distanceScaleUnder : settings->distanceScaleAbove;
        sum.distance += scale * w;
        float splits[4];
        BlendSplits(splits, settings->splitCount, settings->splitsAbsolute, settings->splits, scale);
        for (uint32_t k = 0; k < 4; ++k) {
            sum.shadow.splits[k] += splits[k] * w;
        }
        sum.shadow.a += settings->shadowA * w;
        sum.shadow.b += settings->shadowB * w;
        sum.shadow.c += settings->shadowC * w;
        if (first) {
            sum.shadow.cascadeCount = settings->cascadeCount;
            sum.shadow.flag = settings->shadowFlag;
        } else {
            sum.shadow.cascadeCount = std::max(sum.shadow.cascadeCount, settings->cascadeCount);
            sum.shadow.flag = uint8_t(sum.shadow.flag | settings->shadowFlag);
        }
    }
    const UnitEnvironment* environment = unit->GetCurrentEnvironment();
    if (environment == nullptr) {
        return;
    }
    const Vector3 colour1 = BlendColour(environment->color1, std::max(environment->color1Intensity, 0.01f));
    const Vector3 colour2 =
        environment->color2Present != 0 ? BlendColour(environment->color2, environment->color2Intensity) : colour1 * 0.5f;
    sum.colour1 = sum.colour1 + colour1 * w;
    sum.colour2 = sum.colour2 + colour2 * w;
    sum.colour3 = sum.colour3 + BlendColour(environment->color3, w);
    sum.pair = sum.pair + Vector3{environment->color3Q, environment->color3P, 0.0f, 0.0f} * w;
    sum.quad = sum.quad + Vector3{environment->color3Quad[3], environment->color3Quad[2], environment->color3Quad[1],
                                  environment->color3Quad[0]} *
                              w;
    if (output != nullptr) {
        output->AccumulateEnvironment(view, environment->atmosphere, w, StreamUnit::GetOffset(unit));
    }
}

} // namespace

void CameraComponent::SetEnvironmentOutput(CameraEnvironmentOutput* output) {
    EnvironmentOutput() = output;
}

CameraEnvironmentOutput* CameraComponent::GetEnvironmentOutput() {
    return EnvironmentOutput();
}

Instance* CameraComponent::GetTargetInstance() const {
    return m_targetHandle != 0 ? Instance::FromHandle(m_targetHandle) : nullptr;
}

StreamUnit* CameraComponent::FindEnvironmentUnit() const {
    if (StreamUnit* unit = StreamUnit::FindLoaded(uint32_t(qel::GetCurrentStreamUnitID()))) {
        return unit;
    }
    const Instance* target = GetTargetInstance();
    return target != nullptr ? StreamUnit::FindLoaded(Instance::GetStreamUnitId(target)) : nullptr;
}

float CameraComponent::UpdateUnitBlendWeights() {
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        StreamUnit* unit = StreamUnit::GetUnit(i);
        unit->SetBlendWeight(0.0f);
        unit->SetBlendWeightNormalised(false);
    }
    StreamUnit* cameraUnit = FindEnvironmentUnit();
    if (cameraUnit == nullptr) {
        return 0.0f;
    }
    const Vector3 p = CameraManager::Get()->GetViewVectorB(m_view) - StreamUnit::GetOffset(cameraUnit);
    cameraUnit->SetBlendWeight(1.0f);
    float last = 1.0f;
    float total = 1.0f;
    const StreamUnitLinkList* slots = StreamUnit::GetSignalSlots(cameraUnit);
    const qel::StreamSignalTable* table = qel::GetStreamSignalTable();
    for (uint32_t i = 0; slots != nullptr && table != nullptr && i < slots->count; ++i) {
        const StreamUnitLink& link = slots->links[i];
        StreamUnit* neighbour = StreamUnit::FindLoaded(link.targetUnitId);
        const StreamSignal* signal = table->FindSignal(link.ownSignalId);
        if (link.targetUnitId == 0 || !BlendUnitTakesPart(neighbour) || neighbour == cameraUnit || signal == nullptr) {
            continue;
        }
        const float candidate = BlendLinkWeight(p, *signal, link.blendDistance);
        if (candidate > neighbour->GetBlendWeight()) {
            total += candidate - neighbour->GetBlendWeight();
            neighbour->SetBlendWeight(candidate);
            last = candidate;
        }
    }
    last = cameraUnit->GetBlendWeight() / total;
    cameraUnit->SetBlendWeight(last);
    for (uint32_t i = 0; slots != nullptr && i < slots->count; ++i) {
        StreamUnit* neighbour = StreamUnit::FindLoaded(slots->links[i].targetUnitId);
        if (neighbour != nullptr && neighbour != cameraUnit && !neighbour->IsBlendWeightNormalised()) {
            last = neighbour->GetBlendWeight() / total;
            neighbour->SetBlendWeight(last);
            neighbour->SetBlendWeightNormalised(true);
        }
    }
    return last;
}

void CameraComponent::UpdateAmbientCoefficients() {
    StreamUnit* cameraUnit = FindEnvironmentUnit();
    if (cameraUnit == nullptr) {
        return;
    }
    Vector3 coefficients[10] = {};
    auto add = [&coefficients](const StreamUnit* unit) {
        const UnitEnvironment* environment = unit->GetCurrentEnvironment();
        if (environment == nullptr) {
            return;
        }
        const float w = unit->GetBlendWeight();
        const float scaled = w * environment->ambientS;
        for (uint32_t k = 0; k < 9; ++k) {
            coefficients[k] = coefficients[k] + Vector3{environment->ambient[3 * k] * scaled,
                                                        environment->ambient[3 * k + 1] * scaled,
                                                        environment->ambient[3 * k + 2] * scaled, 0.0f};
        }
        coefficients[9] = coefficients[9] + Vector3{scaled, w * environment->ambientZ, w * environment->ambientX, 0.0f};
    };
    add(cameraUnit);
    const StreamUnitLinkList* slots = StreamUnit::GetSignalSlots(cameraUnit);
    for (uint32_t i = 0; slots != nullptr && i < slots->count; ++i) {
        const StreamUnit* neighbour = StreamUnit::FindLoaded(slots->links[i].targetUnitId);
        if (neighbour != nullptr && neighbour != cameraUnit && neighbour->GetBlendWeight() > 0.0f &&
            BlendUnitTakesPart(neighbour) && !BlendSeenEarlier(slots, i)) {
            add(neighbour);
        }
    }
    if (CameraEnvironmentOutput* output = EnvironmentOutput()) {
        output->SetAmbientCoefficients(m_view, coefficients);
    }
}

void CameraComponent::UpdateEnvironment() {
    StreamUnit* cameraUnit = FindEnvironmentUnit();
    if (cameraUnit == nullptr) {
        return;
    }
    CameraEnvironmentOutput* output = EnvironmentOutput();
    const bool underwater = IsUnderwater();
    EnvironmentSum sum;
    BlendAddUnit(sum, cameraUnit, cameraUnit->GetBlendWeight(), underwater, true, output, m_view);
    const StreamUnitLinkList* slots = StreamUnit::GetSignalSlots(cameraUnit);
    for (uint32_t i = 0; slots != nullptr && i < slots->count; ++i) {
        const StreamUnit* neighbour = StreamUnit::FindLoaded(slots->links[i].targetUnitId);
        if (neighbour != nullptr && neighbour != cameraUnit && neighbour->GetBlendWeight() > 0.0f &&
            BlendUnitTakesPart(neighbour) && !BlendSeenEarlier(slots, i)) {
            BlendAddUnit(sum, neighbour, neighbour->GetBlendWeight(), underwater, false, output, m_view);
        }
    }
    if (output == nullptr) {
        return;
    }
    // The view's colour overrides, from the last slot to the first.
    const bool suspended = output->AreOverridesSuspended(m_view);
    for (uint32_t slot = CameraEnvironmentOutput::ColourOverrideSlots; slot-- > 0;) {
        CameraColourOverride* colour = output->GetColourOverride(m_view, slot);
        if (colour == nullptr || !colour->active || (suspended && colour->ownerDisabled)) {
            continue;
        }
        const float e = colour->easing != 0 ? BlendEase(colour->progress, colour->easing) : colour->progress;
        const float u = (1.0f - e) * colour->start + e * colour->end;
        if (u > 0.0f) {
            sum.colour3 = BlendLerp(sum.colour3, colour->colour, u);
            sum.pair = BlendLerp(sum.pair, colour->pair, u);
            sum.quad = BlendLerp(sum.quad, colour->quad, u);
        } else if (colour->progress == 1.0f) {
            colour->active = false; // faded out for good
        }
    }
    // The view's shadow overrides, from the last index to the first.
    for (uint32_t index = CameraEnvironmentOutput::ShadowOverrideSlots; index-- > 0;) {
        CameraShadowOverride shadow;
        float u = 0.0f;
        if (!output->GetShadowOverride(m_view, index, &shadow, &u) || !(u > 0.0f)) {
            continue;
        }
        float splits[4];
        BlendSplits(splits, shadow.splitCount, shadow.splitsAbsolute, shadow.splits, sum.distance);
        for (uint32_t k = 0; k < 4; ++k) {
            sum.shadow.splits[k] = u * splits[k] + (1.0f - u) * sum.shadow.splits[k];
        }
        sum.shadow.a = u * shadow.a + (1.0f - u) * sum.shadow.a;
        sum.shadow.b = u * shadow.b + (1.0f - u) * sum.shadow.b;
        sum.shadow.c = u * shadow.c + (1.0f - u) * sum.shadow.c;
        if (u == 1.0f) {
            sum.shadow.flag = shadow.flag;
            sum.shadow.cascadeCount = shadow.cascadeCount;
        } else {
            sum.shadow.flag = uint8_t(sum.shadow.flag | shadow.flag);
            sum.shadow.cascadeCount = std::max(sum.shadow.cascadeCount, shadow.cascadeCount);
        }
    }
    output->SetShadowState(uint32_t(sum.shadow.cascadeCount) | (sum.shadow.flag != 0 ? 0x80000000u : 0u));
    output->SetShadowSplits(sum.shadow.cascadeCount, sum.shadow.splits);
    output->SetShadowParameters(sum.shadow.a, sum.shadow.b, sum.shadow.c, sum.shadow.flag);
    output->SetSunShadow(m_view, sum.shadow);
    output->SetEnvironmentColor1(m_view, sum.colour1);
    output->SetEnvironmentColor2(m_view, sum.colour2);
    output->SetEnvironmentColor3(m_view, sum.colour3, sum.pair, sum.quad);
    output->SetAmbientColor(m_view,
                            {float(std::min(sum.ambient[0], 255)), float(std::min(sum.ambient[1], 255)),
                             float(std::min(sum.ambient[2], 255)), 1.0f});
    output->SetEnvironmentDistance(m_view, sum.distance);
    output->SetViewFactor(m_view, output->IsPlayerViewNarrow() ? 15 : 5);
}
