// Local minidump files.
// Implemented once by yv::YvMiniDumpImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetMiniDump. The operations come with the features
// that use them.
#pragma once

namespace yv {

class IYvMiniDump {
public:
    virtual ~IYvMiniDump() = default;
};

} // namespace yv
