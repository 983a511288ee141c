// A counting semaphore for the job workers: Wait blocks until a unit is available and takes it; Release
// adds units and wakes as many waiters. The count never passes 2147483647 (extra units are dropped). Any
// thread may call any operation; Reset must not race with waiters.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qel {

class JobSemaphore {
public:
    static constexpr int64_t MaxCount = 2147483647;

    // Waits without time-out; true once a unit was taken.
    bool Wait();
    // Adds count units (a count below 1 does nothing).
    void Release(int64_t count);
    // Units not yet taken.
    int64_t GetCount();
    // Back to 0 units.
    void Reset();

private:
    std::mutex m_mutex;
    std::condition_variable m_available;
    int64_t m_count = 0;
};

} // namespace qel
