// The one implementation of yv::IYvDLSS; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvDLSS.h"

namespace yv {

class YvDLSSImpl : public IYvDLSS {
public:
    bool IsSupported() const override { return false; }
    bool IsAvailable() const override { return false; }
    void SetProbeDevice(void*) override {}
};

} // namespace yv
