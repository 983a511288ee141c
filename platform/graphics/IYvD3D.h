// The Direct3D service: driver and device creation and what the device check found.
// Implemented once by yv::YvD3DImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetD3D. Operations arrive with the features that
// use them.
#pragma once

namespace yv {

class IYvD3D {
public:
    virtual ~IYvD3D() = default;

    // True once a device check found a feature level the game can run on; false before any check.
    virtual bool HasAdequateFeatureLevel() const = 0;
};

} // namespace yv
