// The one implementation of yv::IYvRazerChroma. The lighting kit does not exist on this platform, so the
// service is never enabled and plays no scheme, as on a machine without lighting hardware.
#pragma once

#include "platform/graphics/IYvRazerChroma.h"

namespace yv {

class YvRazerChromaImpl : public IYvRazerChroma {
public:
    bool IsEnabled() const override { return false; }
    void StartScheme(const char*) override {}
    void StopScheme(const char*) override {}
    void HandleNotification(void*, uint32_t, uint64_t, int64_t) override {}
    void Update(float) override {}
};

} // namespace yv
