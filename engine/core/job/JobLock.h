// The job lock: one process-wide exclusive lock guarding the three worker rings and every chain's queue
// publication and batch release. Acquire tries without blocking 256 times in a row (pausing between
// tries), then blocks. Held only for record copies and index arithmetic, never while a job function
// runs. Not recursive; never throws.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel {

class JobLock {
public:
    static constexpr uint32_t SpinCount = 256;

    void Acquire();
    void Release();

private:
    std::atomic<uint32_t> m_state{0}; // 0 free, 1 held, 2 held with sleepers
};

// The process-wide job lock.
JobLock& GetJobLock();

// Holds the job lock for its scope.
class JobLockScope {
public:
    JobLockScope() { GetJobLock().Acquire(); }
    ~JobLockScope() { GetJobLock().Release(); }
    JobLockScope(const JobLockScope&) = delete;
    JobLockScope& operator=(const JobLockScope&) = delete;
};

} // namespace qel
