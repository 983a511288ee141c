#include "platform/graphics/YvD3DImpl.h"

#include "platform/app/YvComponents.h"
#include "platform/log/IYvLog.h"

namespace yv {

bool YvD3DImpl::CreateDriver(uint32_t api, uint32_t) {
    if (api == 3) {
        if (IYvLog* log = GetLog()) {
            log->Log("YvD3D", "Failed to initialize D3D12. Falling back to D3D11.");
        }
    }
    m_api = 2;
    return true;
}

} // namespace yv
