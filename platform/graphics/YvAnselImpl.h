// The one implementation of yv::IYvAnsel; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvAnsel.h"

namespace yv {

// The capture kit does not exist on this platform: no session ever runs.
class YvAnselImpl : public IYvAnsel {
public:
    bool IsCaptureActive() const override { return false; }
    void SetActive(bool) override {}
};

} // namespace yv
