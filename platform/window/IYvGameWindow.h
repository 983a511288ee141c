// The game window and its message handling.
// Implemented once by yv::YvGameWindowImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetGameWindow. The operations come with the
// features that use them.
#pragma once

namespace yv {

class IYvGameWindow {
public:
    virtual ~IYvGameWindow() = default;
};

} // namespace yv
