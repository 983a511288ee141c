// Per-site assertion counting on top of the assert dialog (no accessor).
// Implemented once by yv::YvAssertImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h). The operations come with the features that use them.
#pragma once

namespace yv {

class IYvAssert {
public:
    virtual ~IYvAssert() = default;
};

} // namespace yv
