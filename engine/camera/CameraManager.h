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

private:
    qel::Vector3 m_viewPositions[ViewCount];
};
