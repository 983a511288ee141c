// Named input actions and their bindings.
// Implemented once by yv::YvActionsImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetActions. The operations come with the features
// that use them.
#pragma once

namespace yv {

class IYvActions {
public:
    virtual ~IYvActions() = default;
};

} // namespace yv
