#include "engine/core/job/JobSemaphore.h"

#include <immintrin.h>

namespace qel {

bool JobSemaphore::TryTake() {
    int64_t count = m_count.load(std::memory_order_seq_cst);
    while (count > 0) {
        if (m_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
            return true;
        }
    }
    return false;
}

bool JobSemaphore::Wait() {
    for (uint32_t i = 0; i < SpinCount; ++i) {
        if (TryTake()) {
            return true;
        }
        _mm_pause();
    }
    for (;;) {
        const uint32_t sequence = m_wakeSequence.load(std::memory_order_acquire);
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (TryTake()) {
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
            return true;
        }
        // Returns at once when a Release has advanced the word since it was read.
        m_wakeSequence.wait(sequence, std::memory_order_acquire);
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
        if (TryTake()) {
            return true;
        }
    }
}

void JobSemaphore::Release(int64_t count) {
    if (count < 1) {
        return;
    }
    int64_t current = m_count.load(std::memory_order_relaxed);
    for (;;) {
        const int64_t next = count > MaxCount - current ? MaxCount : current + count;
        if (m_count.compare_exchange_weak(current, next, std::memory_order_seq_cst)) {
            break;
        }
    }
    if (m_sleepers.load(std::memory_order_seq_cst) == 0) {
        return;
    }
    m_wakeSequence.fetch_add(1, std::memory_order_release);
    if (count == 1) {
        m_wakeSequence.notify_one();
    } else {
        m_wakeSequence.notify_all();
    }
}

} // namespace qel
