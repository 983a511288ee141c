#include "engine/core/job/JobChainImplWithThreads.h"

#include "engine/core/LogChannel.h"
#include "engine/core/job/JobLock.h"
#include "engine/core/job/JobRing.h"
#include "engine/core/job/JobSemaphore.h"

#include <sched.h>

namespace qel {

namespace {

constexpr int JobRingRoomTests = 1000;

// The descriptor of batch markers and chain activations: all zero, every worker.
const JobDesc& EmptyJobDesc() {
    static const JobDesc s_emptyJobDesc;
    return s_emptyJobDesc;
}

void WaitForRingRoom(const JobRing& ring) {
    while (ring.IsFull()) {
        for (int i = 0; i < JobRingRoomTests && ring.IsFull(); ++i) {
        }
        sched_yield();
    }
}

} // namespace

void WaitForRingRoomLocked(JobRing& ring) {
    while (ring.IsFull()) {
        GetJobLock().Release();
        WaitForRingRoom(ring);
        GetJobLock().Acquire();
    }
}

JobChainImplWithThreads::JobChainImplWithThreads(const JobChainConfig& config, int32_t capacity)
    : m_class(config.idlePriority != 0 ? JobClass_Idle
                                       : (config.lowPriority != 0 ? JobClass_Low : JobClass_Standard)),
      m_callerHelps(config.callerHelps) {
    m_queue.Init(capacity);
}

JobChainImplWithThreads::~JobChainImplWithThreads() {
    // A record that just finished the chain may still be inside its completion step, which runs under
    // the job lock: let it leave before the chain goes away.
    JobLockScope locked;
}

bool JobChainImplWithThreads::PushLocked(const JobRecord& record) {
    if (m_queue.GetCapacity() < 1 || m_queue.GetCount() >= m_queue.GetCapacity()) {
        ReportFatalError("Job chain queue is full (capacity %d); the record is dropped",
                         static_cast<int>(m_queue.GetCapacity()));
        return false;
    }
    m_queue.Push(record);
    return true;
}

bool JobChainImplWithThreads::ActivateLocked() {
    uint32_t idle = 0;
    if (!m_inFlight.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) {
        return false;
    }
    JobRing& ring = GetJobRing(JobClass_Standard);
    WaitForRingRoomLocked(ring);
    ring.Place(JobRecordKind_Activation, EmptyJobDesc(), this);
    return true;
}

void JobChainImplWithThreads::Start() {
    // Written only when they change, so that a chain fed by workers is not written under them.
    if (m_wakeBatch != 0) {
        m_wakeBatch = 0;
    }
    for (int32_t& pending : m_pendingWakes) {
        if (pending != 0) {
            pending = 0;
        }
    }
    m_started.store(1, std::memory_order_release);
    if (m_queue.IsEmpty()) {
        return;
    }
    bool activated;
    {
        JobLockScope locked;
        activated = ActivateLocked();
    }
    if (activated) {
        GetJobSemaphore(JobClass_Standard).Release(1);
    }
}

void JobChainImplWithThreads::Stop() {
    Wait();
    m_started.store(0, std::memory_order_release);
}

bool JobChainImplWithThreads::AddJob(const JobDesc& descriptor, bool immediate) {
    if (immediate || (IsStarted() && m_queue.IsEmpty())) {
        m_inFlight.fetch_add(1, std::memory_order_acq_rel);
        JobRing& ring = GetJobRing(m_class);
        JobLock& lock = GetJobLock();
        for (;;) {
            lock.Acquire();
            if (!ring.IsFull()) {
                ring.Place(JobRecordKind_Job, descriptor, this);
                lock.Release();
                break;
            }
            lock.Release();
            WaitForRingRoom(ring);
        }
        if (m_wakeBatch == 0) {
            GetJobSemaphore(m_class).Release(1);
        } else if (uint32_t(++m_pendingWakes[m_class]) >= m_wakeBatch) {
            GetJobSemaphore(m_class).Release(m_pendingWakes[m_class]);
            m_pendingWakes[m_class] = 0;
        }
        return true;
    }

    JobRecord record;
    record.kind = JobRecordKind_Job;
    JobDesc::CopyUsed(&record.desc, &descriptor);
    record.chain = this;
    bool activated = false;
    {
        JobLockScope locked;
        if (!PushLocked(record)) {
            return false;
        }
        activated = IsStarted() && ActivateLocked();
    }
    if (activated) {
        GetJobSemaphore(JobClass_Standard).Release(1);
    }
    return true;
}

void JobChainImplWithThreads::Kick() {
    if (IsEmptyAndIdle()) {
        return;
    }
    JobRecord marker;
    marker.kind = JobRecordKind_EndOfBatch;
    JobDesc::CopyUsed(&marker.desc, &EmptyJobDesc());
    marker.chain = this;
    bool activated = false;
    {
        JobLockScope locked;
        if (!PushLocked(marker)) {
            return;
        }
        activated = IsStarted() && ActivateLocked();
    }
    if (activated) {
        GetJobSemaphore(JobClass_Standard).Release(1);
    }
}

void JobChainImplWithThreads::FlushPendingWakes() {
    for (uint32_t c = 0; c < JobClass_Count; ++c) {
        if (m_pendingWakes[c] != 0) {
            GetJobSemaphore(JobClass(c)).Release(m_pendingWakes[c]);
            m_pendingWakes[c] = 0;
        }
    }
}

int32_t JobChainImplWithThreads::Wait() {
    FlushPendingWakes();
    if (IsEmptyAndIdle()) {
        return 0;
    }
    if (m_callerHelps != 0) {
        while (HelpOne()) {
            if (IsEmptyAndIdle()) {
                break;
            }
        }
    }
    const bool startedHere = !IsStarted();
    if (startedHere) {
        Start();
    }
    while (!IsEmptyAndIdle()) {
        if (!m_done.Wait()) {
            break;
        }
    }
    if (startedHere) {
        m_started.store(0, std::memory_order_release);
    }
    return 1;
}

bool JobChainImplWithThreads::IsDone() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return IsEmptyAndIdle();
}

void JobChainImplWithThreads::SetWakeBatching(bool enable, uint32_t count) {
    const uint32_t size = enable ? count : 0;
    if (size == m_wakeBatch) {
        return;
    }
    m_wakeBatch = size;
    FlushPendingWakes();
}

uint32_t JobChainImplWithThreads::ReleaseBatch() {
    JobRing& ring = GetJobRing(m_class);
    JobRecord head;
    uint32_t count = 0;
    // Records that do not fit in the ring stay queued; the last of the released ones releases them.
    while (!ring.IsFull() && m_queue.PeekHead(&head) && head.kind == JobRecordKind_Job) {
        m_queue.ConsumeHead();
        ring.Place(JobRecordKind_Job, head.desc, this);
        m_inFlight.fetch_add(1, std::memory_order_acq_rel);
        ++count;
    }
    return count;
}

bool JobChainImplWithThreads::HelpOne() {
    JobRing& ring = GetJobRing(m_class);
    JobRecord copy;
    bool found = false;
    {
        JobLockScope locked;
        const uint64_t first = ring.GetTakenTotal();
        const uint64_t end = ring.GetPlacedTotal();
        // Records numbered from the head up to the hint hold no untaken record of this chain (taken
        // marks and a record's chain never change, new records only come in at the tail), so the search
        // for the first one from the head may start at the hint while the head has not passed it.
        uint64_t number = m_helpHint >= first && m_helpHint <= end ? m_helpHint : first;
        for (uint32_t i = ring.IndexOf(number); number != end; ++number, i = ring.Next(i)) {
            JobRecord& candidate = ring.At(i);
            if (candidate.chain == this && candidate.kind != JobRecordKind_Taken) {
                JobRecord::CopyUsed(&copy, &candidate);
                candidate.kind = JobRecordKind_Taken;
                found = true;
                ++number;
                break;
            }
        }
        m_helpHint = number;
    }
    if (found) {
        RunJobRecord(&copy);
    }
    return found;
}

void RunJobRecord(JobRecord* record) {
    if (record->kind == JobRecordKind_Job) {
        record->desc.function(&record->desc);
    } else if (record->kind != JobRecordKind_Activation) {
        return;
    }
    JobChainImplWithThreads* chain = record->chain;
    // A record that is not the last one outstanding decides nothing: it leaves without the lock. Once
    // in flight is 1 the last record takes the locked path below, which sees every push made before.
    uint32_t outstanding = chain->m_inFlight.load(std::memory_order_acquire);
    while (outstanding > 1) {
        if (chain->m_inFlight.compare_exchange_weak(outstanding, outstanding - 1,
                                                    std::memory_order_acq_rel)) {
            return; // the chain may be gone from here on
        }
    }
    JobLock& lock = GetJobLock();
    uint32_t released = 0;
    lock.Acquire();
    if (chain->GetInFlight() == 1 && !chain->m_queue.IsEmpty()) {
        JobRecord head;
        while (chain->m_queue.PeekHead(&head) && head.kind == JobRecordKind_EndOfBatch) {
            chain->m_queue.ConsumeHead();
        }
        released = chain->ReleaseBatch();
        while (released == 0 && !chain->m_queue.IsEmpty()) {
            // The ring is full: wait for room rather than leave the batch without anyone to release it.
            WaitForRingRoomLocked(GetJobRing(chain->m_class));
            released = chain->ReleaseBatch();
        }
    }
    const uint32_t old = chain->m_inFlight.fetch_sub(1, std::memory_order_acq_rel);
    if (old == 1 && released == 0) {
        chain->m_done.Signal();
    }
    const JobClass jobClass = chain->m_class;
    lock.Release();
    if (released > 0) {
        GetJobSemaphore(jobClass).Release(released);
    }
}

} // namespace qel
