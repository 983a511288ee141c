// The camera manager's view records: the camera position of each rendered view, which the camera's
// per-frame step writes and the per-view environment blending reads. Views 0 to 31; main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

class CameraManager {
public:
    static constexpr int32_t ViewCount = 32;

    static CameraManager* Get();

    // The camera position of the view (zero for a view without a camera or outside 0 to 31).
    qel::Vector3 GetViewVectorB(int32_t view) const;
    void SetViewVectorB(int32_t view, const qel::Vector3& position);
    // Every view without a camera again.
    void Reset();
    // The world origin moved: every view's camera position moves with it.
    void ShiftOrigin(const qel::Vector3& offset);

private:
    qel::Vector3 m_viewPositions[ViewCount];
};

// The camera system's per-unit bookkeeping of relocations: the sum of every offset a stream unit was
// relocated by (a zero offset still records the unit). Forgotten when the unit goes. Main thread only.
class CameraUnitOffsets {
public:
    static void Add(uint32_t unitId, const qel::Vector3& offset);
    // The unit's sum; false when nothing was recorded for it.
    static bool Get(uint32_t unitId, qel::Vector3* out);
    static void Forget(uint32_t unitId);
    static void Clear();
};
