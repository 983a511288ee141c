#include "engine/core/job/JobLock.h"

namespace qel {

void JobLock::Acquire() {
    for (uint32_t i = 0; i < SpinCount; ++i) {
        if (m_mutex.try_lock()) {
            return;
        }
    }
    m_mutex.lock();
}

JobLock& GetJobLock() {
    static JobLock s_jobLock;
    return s_jobLock;
}

} // namespace qel
