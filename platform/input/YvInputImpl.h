// The one implementation of yv::IYvInput; minimal until the features that use it are built.
#pragma once

#include "platform/input/IYvInput.h"

#include <atomic>

namespace yv {

class YvInputImpl : public IYvInput {
public:
    void RequestStateReset(uint64_t mask) override { m_pendingReset.fetch_or(mask); }
    uint64_t GetPendingReset() const { return m_pendingReset.load(); }

private:
    std::atomic<uint64_t> m_pendingReset{0};
};

} // namespace yv
