// Keyboard, mouse and pad input of the game window.
// Implemented once by yv::YvInputImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetInput. The operations come with the features that
// use them.
#pragma once

#include <cstdint>

namespace yv {

class IYvInput {
public:
    virtual ~IYvInput() = default;

    // ORs the mask into the pending reset flags; the next update clears the selected key, mouse and pad
    // states and then the flags. Any thread.
    virtual void RequestStateReset(uint64_t mask) = 0;
};

} // namespace yv
