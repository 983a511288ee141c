// Shared pieces of the job tests: a fixture that runs the worker pool for one test, a latch with a
// bounded wait, and a bounded wait for a condition (the tests never sleep to wait for work).
#pragma once

#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobWorkers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>

namespace ash::jobtest {

constexpr auto WaitLimit = std::chrono::seconds(20);

// Polls the condition (yielding) until it holds or the limit passes; answers whether it holds.
template <typename Condition> bool WaitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        sched_yield();
    }
    return true;
}

class Latch {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // False when the limit passed first.
    bool WaitOpen() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, WaitLimit, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Runs the worker pool for one test with the given processor count.
class WorkerPoolTest : public ::testing::Test {
protected:
    virtual uint32_t ProcessorCount() const { return 2; }
    void SetUp() override { qel::CreateJobWorkers(ProcessorCount()); }
    void TearDown() override { qel::StopJobWorkers(); }
};

// A job descriptor whose function is fn and whose parameter 0 is the given pointer.
template <typename T> qel::JobDesc MakeJob(qel::JobFunction fn, T* data) {
    qel::JobDesc descriptor;
    descriptor.function = fn;
    descriptor.AddParam(reinterpret_cast<uintptr_t>(data));
    return descriptor;
}

template <typename T> T* JobData(qel::JobDesc* descriptor) {
    return reinterpret_cast<T*>(uintptr_t(descriptor->GetParam(0)));
}

} // namespace ash::jobtest
