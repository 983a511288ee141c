// Keyboard, mouse and pad input of the game window.
// Implemented once by yv::YvInputImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetInput. The operations come with the features that
// use them.
#pragma once

namespace yv {

class IYvInput {
public:
    virtual ~IYvInput() = default;
};

} // namespace yv
