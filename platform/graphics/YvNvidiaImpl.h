// The one implementation of yv::IYvNvidia; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvNvidia.h"

namespace yv {

class YvNvidiaImpl : public IYvNvidia {
public:
    // The vendor library is not present here: there is no stereo driver to tell.
    void SetStereoSeparation(float) override {}
    bool IgnoresStereoNotices() const override { return true; }
    bool IsAvailable() const override { return false; }
    void SetProbeDevice(void*) override {}
    void ConfigureDevice(void*) override {}
    uint32_t GetGpuCount() const override { return 1; }
    bool IsStereoActive() const override { return false; }
    void SetStereoEye(uint32_t) override {}
};

} // namespace yv
