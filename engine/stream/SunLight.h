// The sun: each loaded unit may carry its own directional sun light. Per unit the light manager keeps the
// current sun (primary) and the previous one still fading out (secondary); UpdateUnitSun keeps those slots
// each frame, and the sun-interpolation callback blends the suns of the camera's unit and the units joined
// to it by signals into the one render light the scene gets as its sun.
//
// What the blend reads of the units (their blend weights, whether they are ready, their signals' target
// units) comes through an ISunUnitSource. The weights are those the camera's unit blend-weight pass left for
// the last rendered view; the sun code never computes them. Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"
#include "engine/stream/LightManager.h"

#include <cstdint>

namespace qel {

class ISunUnitSource {
public:
    virtual ~ISunUnitSource() = default;
    // The unit's blend weight (0 for units that do not contribute).
    virtual float GetSunWeight(uint32_t unitId) const = 0;
    // Whether the unit is loaded, has level data and has finished its set-up.
    virtual bool IsUnitReady(uint32_t unitId) const = 0;
    // The target unit IDs of the unit's signal slots, in slot order; answers how many were written.
    virtual uint32_t GetSignalTargets(uint32_t unitId, uint32_t* out, uint32_t capacity) const = 0;
};

// The source the sun blend reads (null restores the stream units' own).
void SetSunUnitSource(ISunUnitSource* source);
ISunUnitSource& GetSunUnitSource();

// The one blend the system has: see the source for its rules.
class DefaultSunLightInterpolationCallback : public ISunLightInterpolationCallback {
public:
    CommonRenderLight* Interpolate(uint32_t unitId) override;
    static DefaultSunLightInterpolationCallback& GetInstance();
};

// Keeps the unit's two sun slots: a primary that may no longer show is dropped, one whose channel or group
// starts fading out moves to the secondary slot, and a secondary whose fade has ended is dropped.
void UpdateUnitSun(const LightManager& manager, uint32_t unitId, UnitSunData& sun);

// Whether the point lies in the triangle once both are projected onto the coordinate plane that drops the
// axis of the normal's largest component (either winding).
bool PointInProjectedTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& point,
                              const Vector3& normal);

} // namespace qel
