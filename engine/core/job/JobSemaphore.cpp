#include "engine/core/job/JobSemaphore.h"

namespace qel {

bool JobSemaphore::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_available.wait(lock, [this] { return m_count > 0; });
    --m_count;
    return true;
}

void JobSemaphore::Release(int64_t count) {
    if (count < 1) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_count = count > MaxCount - m_count ? MaxCount : m_count + count;
    }
    if (count == 1) {
        m_available.notify_one();
    } else {
        m_available.notify_all();
    }
}

int64_t JobSemaphore::GetCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

void JobSemaphore::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = 0;
}

} // namespace qel
