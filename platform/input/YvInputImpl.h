// The one implementation of yv::IYvInput; minimal until the input devices are built.
//
// No device is read yet, so every button state is 0. No controller of the store's controller support
// connects on this platform: activating an action set only records it as the active one.
#pragma once

#include "platform/app/YvAllocator.h"
#include "platform/input/IYvInput.h"

#include <atomic>

namespace yv {

class YvInputImpl : public IYvInput {
public:
    void RequestStateReset(uint64_t mask) override { m_pendingReset.fetch_or(mask); }
    void Update(float seconds, bool active) override;
    uint32_t GetButtonState(uint32_t button, uint32_t device) const override;
    void ActivateActionSet(const char* name) override;

    uint64_t GetPendingReset() const { return m_pendingReset.load(); }
    // Empty until a set is activated.
    const String& GetActiveActionSet() const { return m_activeActionSet; }

private:
    std::atomic<uint64_t> m_pendingReset{0};
    String m_activeActionSet;
};

} // namespace yv
