// The options dialog of the launcher.
// Implemented once by yv::YvConfigDialogImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetConfigDialog. The operations come with the
// features that use them.
#pragma once

namespace yv {

class IYvConfigDialog {
public:
    virtual ~IYvConfigDialog() = default;
};

} // namespace yv
