#include "engine/core/job/JobSemaphore.h"

#include "engine/core/job/tests/JobTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using ash::jobtest::WaitUntil;

// Waiter threads that each take a number of units; the test frees any still waiting before it joins.
class SemaphoreWaiters {
public:
    SemaphoreWaiters(qel::JobSemaphore& semaphore, int threads, int unitsEach) : m_semaphore(semaphore) {
        for (int i = 0; i < threads; ++i) {
            m_threads.emplace_back([this, unitsEach] {
                for (int unit = 0; unit < unitsEach; ++unit) {
                    m_semaphore.Wait();
                    m_taken.fetch_add(1, std::memory_order_acq_rel);
                }
            });
        }
        m_expected = threads * unitsEach;
    }
    ~SemaphoreWaiters() {
        // A lost wake-up leaves waiters asleep: enough units free them so the threads can be joined.
        m_semaphore.Release(m_expected);
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    bool AllTaken() {
        return WaitUntil([this] { return m_taken.load(std::memory_order_acquire) >= m_expected; });
    }
    int Taken() const { return m_taken.load(std::memory_order_acquire); }

private:
    qel::JobSemaphore& m_semaphore;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_taken{0};
    int m_expected = 0;
};

TEST(JobSemaphoreTest, NoWakeUpIsLostWhetherUnitsComeOneByOneOrInBulk) {
    struct Case {
        int threads;
        int unitsEach;
        int releaseSize;
    };
    const Case cases[] = {{1, 2000, 1}, {4, 500, 1}, {4, 500, 3}, {8, 50, 64}};
    for (const Case& c : cases) {
        qel::JobSemaphore semaphore;
        const int total = c.threads * c.unitsEach;
        {
            SemaphoreWaiters waiters(semaphore, c.threads, c.unitsEach);
            for (int released = 0; released < total; released += c.releaseSize) {
                semaphore.Release(std::min(c.releaseSize, total - released));
                if (released % 7 == 0) {
                    std::this_thread::yield(); // lets waiters run out of spins and sleep between units
                }
            }
            EXPECT_TRUE(waiters.AllTaken())
                << c.threads << " threads, " << c.unitsEach << " units each, "
                << "released " << c.releaseSize << " at a time: " << waiters.Taken() << " of " << total
                << " taken";
            EXPECT_EQ(semaphore.GetCount(), 0);
        }
    }
}

TEST(JobSemaphoreTest, CountStopsAtTheMaximumAndResetEmptiesIt) {
    qel::JobSemaphore semaphore;
    semaphore.Release(0);
    semaphore.Release(-3);
    EXPECT_EQ(semaphore.GetCount(), 0);
    semaphore.Release(qel::JobSemaphore::MaxCount - 1);
    semaphore.Release(5);
    EXPECT_EQ(semaphore.GetCount(), qel::JobSemaphore::MaxCount);
    EXPECT_TRUE(semaphore.Wait());
    EXPECT_EQ(semaphore.GetCount(), qel::JobSemaphore::MaxCount - 1);
    semaphore.Reset();
    EXPECT_EQ(semaphore.GetCount(), 0);
}

} // namespace
