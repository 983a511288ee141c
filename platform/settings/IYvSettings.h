// Typed user settings and the display-settings record.
// Implemented once by yv::YvSettingsImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetSettings. The operations come with the features
// that use them.
#pragma once

namespace yv {

class IYvSettings {
public:
    virtual ~IYvSettings() = default;
};

} // namespace yv
