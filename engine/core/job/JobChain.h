// Job chains: the only way work reaches the job workers (JobWorkers.h).
//
// A chain has a priority class (standard, low or idle), its own queue, a count of records in flight and a
// completion event. Kick ends a batch: jobs added after it start only when every record of the chain
// before it has finished. Wait blocks until the chain is empty and idle and, when the configuration allows
// it, runs the chain's own jobs on the waiting thread before it blocks (batches released after that are
// left to the workers). Jobs added with the
// immediate flag (or while the chain is started and its queue is empty) go straight to the class's ring.
//
// Ownership: the handle owns its implementation; the descriptor passed to AddJob is copied, so the
// caller's copy may be reused at once. Any thread may add, kick and wait on any chain; wake batching is
// for chains fed by one thread at a time. Destroy a chain only once it is done (the handle's destructor
// waits for a started chain). Workers must be running while a chain places records.
//
// Failure: a full ring makes the placing thread wait for room. A chain must never queue more records
// (jobs and batch markers) than its capacity: such a job is refused with a fatal error report and
// AddJob answers false.
//
// The global job chain (standard class, caller helps, 512 records) is created once before the first
// frame and serves the function jobs and parallel-for assisting jobs (FunctionJob.h, ParallelFor.h).
#pragma once

#include "engine/core/job/JobDesc.h"

#include <atomic>
#include <cstdint>

namespace qel {

struct JobChainConfig {
    uint8_t lowPriority = 0;
    uint8_t callerHelps = 1; // Wait may run the chain's jobs on the waiting thread
    uint8_t idlePriority = 0;
};

// The function of a function job: receives the data pointer and the argument.
using LambdaJobFunction = void (*)(void* data, uint64_t argument);

class JobChainImpl {
public:
    virtual ~JobChainImpl() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool AddJob(const JobDesc& descriptor, bool immediate) = 0;
    virtual void Kick() = 0;
    virtual void Finish(int32_t value) = 0;
    virtual int32_t Wait() = 0;
    virtual bool IsDone() = 0;
    virtual void SetWakeBatching(bool enable, uint32_t count) = 0;
    virtual bool HelpOne() = 0;
};

class JobChain {
public:
    static constexpr int32_t GlobalCapacity = 512;

    JobChain(const JobChainConfig& config, bool start, int32_t capacity);
    ~JobChain();

    JobChain(const JobChain&) = delete;
    JobChain& operator=(const JobChain&) = delete;

    void Start();
    void Stop();
    // A chain whose implementation could not be allocated (reported through the fatal path when it was
    // made) refuses every job and answers as done.
    bool AddJob(const JobDesc& descriptor, bool immediate) {
        return m_impl != nullptr && m_impl->AddJob(descriptor, immediate);
    }
    void Kick() {
        if (m_impl != nullptr) {
            m_impl->Kick();
        }
    }
    int32_t Wait() { return m_impl != nullptr ? m_impl->Wait() : 0; }
    // Called after Wait; does nothing here.
    void Finish() {
        if (m_impl != nullptr) {
            m_impl->Finish(0);
        }
    }
    bool IsDone() { return m_impl == nullptr || m_impl->IsDone(); }
    void SetWakeBatching(bool enable, uint32_t count) {
        if (m_impl != nullptr) {
            m_impl->SetWakeBatching(enable, count);
        }
    }
    // Runs one of the chain's records already placed in its class's ring on the calling thread, without
    // blocking; false when there was none (records still queued behind a batch marker are not run).
    bool HelpOne() { return m_impl != nullptr && m_impl->HelpOne(); }

    JobChainImpl* GetImpl() const { return m_impl; }
    bool IsStarted() const { return m_started != 0; }

    // Runs function(data, argument) as a job on the chain (the global job chain when chain is null). A
    // busy flag, when given, is 1 from this call until the function has returned. False when the job
    // could not be added (no chain, or the chain refused it; the busy flag is then 0 again).
    static bool AddFunctionJob(void* data, LambdaJobFunction function, uint64_t argument,
                               std::atomic<int32_t>* busyFlag, JobChain* chain);

private:
    JobChainImpl* m_impl;
    uint8_t m_started;
};

// Creates the global job chain when it does not exist yet.
void CreateGlobalJobChain();
// The global job chain, or null before CreateGlobalJobChain.
JobChain* GetGlobalJobChain();
// Waits for the global job chain when it exists.
void WaitGlobalJobChain();

} // namespace qel
