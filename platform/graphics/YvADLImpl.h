// The one implementation of yv::IYvADL; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvADL.h"

namespace yv {

// The display library does not exist on this platform.
class YvADLImpl : public IYvADL {
public:
    bool IsAvailable() const override { return false; }
    void ApplyMonitorSettings(uint32_t) override {}
    uint32_t GetGpuCount() const override { return 1; }
};

} // namespace yv
