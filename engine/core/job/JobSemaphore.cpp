#include "engine/core/job/JobSemaphore.h"

#include <immintrin.h>

namespace qel {

bool JobSemaphore::TryTake() {
    int64_t count = m_count.load(std::memory_order_acquire);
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
    std::unique_lock<std::mutex> lock(m_mutex);
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (!TryTake()) {
        m_available.wait(lock);
    }
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
    return true;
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
    {
        // A sleeper between its registration and its wait holds the mutex: taking it here makes the
        // notification reach it.
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    if (count == 1) {
        m_available.notify_one();
    } else {
        m_available.notify_all();
    }
}

} // namespace qel
