#include "engine/core/job/JobLock.h"

#include <immintrin.h>

namespace qel {

void JobLock::Acquire() {
    for (uint32_t i = 0; i < SpinCount; ++i) {
        uint32_t expected = 0;
        if (m_state.load(std::memory_order_relaxed) == 0 &&
            m_state.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
            return;
        }
        _mm_pause();
    }
    // Blocking: mark the lock as having sleepers and sleep until it is handed over free.
    while (m_state.exchange(2, std::memory_order_acquire) != 0) {
        m_state.wait(2, std::memory_order_relaxed);
    }
}

void JobLock::Release() {
    if (m_state.exchange(0, std::memory_order_release) == 2) {
        m_state.notify_one();
    }
}

JobLock& GetJobLock() {
    static JobLock s_jobLock;
    return s_jobLock;
}

} // namespace qel
