#include "engine/core/container/BlockPool.h"

namespace qel {

void BlockPoolLock::Lock() {
    for (;;) {
        while (m_state.load(std::memory_order_relaxed) == 1) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        uint32_t expected = 0;
        if (m_state.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
            return;
        }
    }
}

void BlockPoolLock::Unlock() {
    m_state.fetch_sub(1, std::memory_order_release);
}

} // namespace qel
