#include "platform/input/YvInputImpl.h"

namespace yv {

void YvInputImpl::Update(float, bool) {
    // There are no held key, mouse or pad states to clear yet; the requested resets are consumed all the
    // same, so a request never outlives the update that follows it.
    m_pendingReset.exchange(0);
}

uint32_t YvInputImpl::GetButtonState(uint32_t, uint32_t) const {
    return 0;
}

void YvInputImpl::ActivateActionSet(const char* name) {
    m_activeActionSet = name != nullptr ? name : "";
}

} // namespace yv
