// The display factory, adapters and the current swap chain.
// Implemented once by yv::YvDXGIImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetDXGI. The operations come with the features that
// use them.
#pragma once

namespace yv {

class IYvDXGI {
public:
    virtual ~IYvDXGI() = default;
};

} // namespace yv
