// The job chain implementation over the worker rings (see JobChain.h for the rules callers see).
//
// In flight counts the chain's records placed in a ring and not yet finished, plus one while a chain
// activation is placed or running; the chain is idle at 0. Batches leave the queue only when the last
// outstanding record finishes (RunJobRecord) or through a chain activation, which always goes to the
// standard ring. Every queue push, batch release and the in-flight transitions that decide them happen
// under the job lock; the completion event is signalled under it as well, so a chain seen done may be
// destroyed at once (the destructor takes the job lock once to let a finishing record leave).
#pragma once

#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobEvent.h"
#include "engine/core/job/JobQueue.h"
#include "engine/core/job/JobWorkers.h"

#include <atomic>
#include <cstdint>

namespace qel {

class JobRing;

class JobChainImplWithThreads : public JobChainImpl {
public:
    JobChainImplWithThreads(const JobChainConfig& config, int32_t capacity);
    ~JobChainImplWithThreads() override;

    void Start() override;
    void Stop() override;
    bool AddJob(const JobDesc& descriptor, bool immediate) override;
    void Kick() override;
    void Finish(int32_t) override {}
    // 0 when the chain was already empty and idle, 1 after waiting.
    int32_t Wait() override;
    bool IsDone() override;
    void SetWakeBatching(bool enable, uint32_t count) override;

    // Runs one of this chain's records found in its class's ring on the calling thread; false when
    // there was none.
    bool HelpOne() override;

    JobClass GetClass() const { return m_class; }
    uint32_t GetInFlight() const { return m_inFlight.load(std::memory_order_acquire); }
    bool IsStarted() const { return m_started.load(std::memory_order_acquire) != 0; }
    const JobQueue& GetQueue() const { return m_queue; }

private:
    friend void RunJobRecord(JobRecord* record);

    bool IsEmptyAndIdle() const { return m_queue.IsEmpty() && GetInFlight() == 0; }
    // Under the job lock: moves the job records at the head of the queue into the class's ring (as many
    // as fit) and answers how many.
    uint32_t ReleaseBatch();
    // Under the job lock: pushes a record; false (reported) when the queue has no room.
    bool PushLocked(const JobRecord& record);
    // Under the job lock: when in flight goes from 0 to 1, places a chain activation in the standard ring
    // (waiting for room with the lock released). True when one was placed.
    bool ActivateLocked();
    void FlushPendingWakes();

    JobClass m_class;
    uint8_t m_callerHelps;
    uint32_t m_wakeBatch = 0;
    int32_t m_pendingWakes[JobClass_Count] = {};
    JobQueue m_queue;
    std::atomic<uint32_t> m_inFlight{0};
    JobEvent m_done;
    std::atomic<uint8_t> m_started{0};
    // Number of the ring record from which HelpOne searches (under the job lock).
    uint64_t m_helpHint = 0;
};

// Runs a record taken from a ring (a job calls its function, a taken record does nothing, an activation
// releases its chain's next batch), then performs the chain's completion step.
void RunJobRecord(JobRecord* record);

// Under the job lock (held on entry and on return): waits, with the lock released meanwhile, until the
// ring has room for one more record.
void WaitForRingRoomLocked(JobRing& ring);

} // namespace qel
