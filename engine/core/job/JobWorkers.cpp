#include "engine/core/job/JobWorkers.h"

#include "engine/core/PlatformLog.h"
#include "engine/core/job/JobChainImplWithThreads.h"
#include "engine/core/job/JobLock.h"
#include "engine/core/job/JobRing.h"
#include "engine/core/job/JobSemaphore.h"
#include "engine/core/thread/Thread.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qel {

namespace {

struct JobWorkerEntry {
    pthread_t handle;
    bool created;
    uint32_t threadId;
    uint32_t workerMask;
};

constexpr uint32_t JobWorkerClassCap = 16;
constexpr uint32_t JobWorkerIdleCap = 2;

// The ring records: plain zeroed storage, written by placement before any record is read, so starting
// the program does not construct some seven thousand descriptors.
template <uint32_t Capacity> union JobRingStorage {
    constexpr JobRingStorage() : unused(0) {}
    char unused;
    JobRecord records[Capacity];
};

JobRingStorage<StandardRingCapacity> s_standardRecords;
JobRingStorage<LowRingCapacity> s_lowRecords;
JobRingStorage<IdleRingCapacity> s_idleRecords;

JobRing s_jobRings[JobClass_Count] = {
    {s_standardRecords.records, StandardRingCapacity},
    {s_lowRecords.records, LowRingCapacity},
    {s_idleRecords.records, IdleRingCapacity},
};
JobSemaphore s_jobSemaphores[JobClass_Count];

JobWorkerEntry s_jobWorkerTable[MaxJobWorkers];
int s_jobWorkerNice[JobClass_Count];
// Held by the creator while it fills the table: workers wait on it first, as if created suspended.
std::mutex s_jobWorkerCreation;
std::atomic<uint32_t> s_standardWorkers{0};
std::atomic<uint32_t> s_lowWorkers{0};
std::atomic<uint32_t> s_totalWorkers{0};
std::atomic<uint32_t> s_logicalProcessors{0};
std::atomic<uint8_t> s_jobShutdown{0};
std::atomic<uint8_t> s_jobRunning{0};

thread_local uint32_t t_jobWorkerNumber = 0;

const char* const s_jobWorkerNames[JobClass_Count] = {
    "qelMulticore Std Pri",
    "qelMulticore Low Pri",
    "qelMulticore Idle Pri",
};

JobClass JobWorkerClassOf(uint32_t index) {
    const uint32_t standard = s_standardWorkers.load(std::memory_order_relaxed);
    if (index < standard) {
        return JobClass_Standard;
    }
    return index < standard + s_lowWorkers.load(std::memory_order_relaxed) ? JobClass_Low : JobClass_Idle;
}

void* JobWorkerMain(void*) {
    uint32_t index = MaxJobWorkers;
    {
        std::lock_guard<std::mutex> created(s_jobWorkerCreation);
        const pthread_t self = pthread_self();
        for (uint32_t i = 0; i < MaxJobWorkers; ++i) {
            if (s_jobWorkerTable[i].created && pthread_equal(s_jobWorkerTable[i].handle, self)) {
                index = i;
                break;
            }
        }
        if (index == MaxJobWorkers) {
            return reinterpret_cast<void*>(uintptr_t(1));
        }
        s_jobWorkerTable[index].threadId = GetCurrentThreadId();
    }
    t_jobWorkerNumber = index + 1;
    const JobClass jobClass = JobWorkerClassOf(index);
    const uint32_t workerMask = s_jobWorkerTable[index].workerMask;
    // Priority and name are best-effort.
    setpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()), s_jobWorkerNice[jobClass]);
    SetThreadName(GetCurrentThreadId(), s_jobWorkerNames[jobClass]);

    JobRing& ring = s_jobRings[jobClass];
    JobSemaphore& semaphore = s_jobSemaphores[jobClass];
    JobLock& lock = GetJobLock();
    JobRecord record;
    for (;;) {
        if (!semaphore.Wait() || s_jobShutdown.load(std::memory_order_acquire) != 0) {
            return reinterpret_cast<void*>(uintptr_t(1));
        }
        lock.Acquire();
        if (ring.IsEmpty()) {
            lock.Release();
            continue;
        }
        if (jobClass != JobClass_Idle && (ring.At(ring.GetHead()).desc.workerMask & workerMask) == 0) {
            // Not for this worker: hand the wake-up on.
            lock.Release();
            semaphore.Release(1);
            continue;
        }
        ring.Take(&record);
        lock.Release();
        RunJobRecord(&record);
    }
}

int JobWorkerNiceFor(int priorityCode) {
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()));
    const int nice = (errno == 0 ? base : 0) + ThreadPriorityToNiceOffset(priorityCode);
    return nice < -20 ? -20 : (nice > 19 ? 19 : nice);
}

} // namespace

uint32_t GetLogicalProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 1;
    }
    return static_cast<uint32_t>(CPU_COUNT(&set));
}

void StartJobWorkers() {
    const uint32_t count = GetLogicalProcessorCount();
    PlatformLog("MultiCore", "CPU count: logical = %d", static_cast<int>(count));
    s_logicalProcessors.store(count, std::memory_order_relaxed);
    CreateJobWorkers(count);
}

void CreateJobWorkers(uint32_t count) {
    if (s_jobRunning.load(std::memory_order_acquire) != 0) {
        return;
    }
    s_logicalProcessors.store(count, std::memory_order_relaxed);
    const uint32_t standard = count < JobWorkerClassCap ? count : JobWorkerClassCap;
    const uint32_t low = count < JobWorkerClassCap ? count : JobWorkerClassCap;
    const uint32_t idle = count < JobWorkerIdleCap ? count : JobWorkerIdleCap;
    const uint32_t total = standard + low + idle;

    s_jobShutdown.store(0, std::memory_order_release);
    for (JobSemaphore& semaphore : s_jobSemaphores) {
        semaphore.Reset();
    }
    s_jobWorkerNice[JobClass_Standard] = JobWorkerNiceFor(ThreadPriority_AboveNormal);
    s_jobWorkerNice[JobClass_Low] = JobWorkerNiceFor(ThreadPriority_Normal);
    s_jobWorkerNice[JobClass_Idle] = JobWorkerNiceFor(ThreadPriority_BelowNormal);

    {
        std::lock_guard<std::mutex> creating(s_jobWorkerCreation);
        s_standardWorkers.store(standard, std::memory_order_relaxed);
        s_lowWorkers.store(low, std::memory_order_relaxed);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, JobWorkerStackSize);
        for (uint32_t i = 0; i < total; ++i) {
            JobWorkerEntry& entry = s_jobWorkerTable[i];
            entry.workerMask = JobDesc::AllWorkers;
            entry.threadId = 0;
            // A failed creation leaves the entry unused; the pool runs with the workers it has.
            entry.created = pthread_create(&entry.handle, &attributes, JobWorkerMain, nullptr) == 0;
        }
        pthread_attr_destroy(&attributes);
        s_totalWorkers.store(total, std::memory_order_release);
    }
    s_jobRunning.store(1, std::memory_order_release);
}

void StopJobWorkers() {
    ShutdownJobWorkers();
}

void ShutdownJobWorkers() {
    s_jobShutdown.store(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const uint32_t total = s_totalWorkers.load(std::memory_order_acquire);
    for (JobSemaphore& semaphore : s_jobSemaphores) {
        semaphore.Release(total);
    }
    for (uint32_t i = 0; i < total; ++i) {
        if (s_jobWorkerTable[i].created) {
            pthread_join(s_jobWorkerTable[i].handle, nullptr);
        }
    }
    {
        // Cleared only once every worker has ended: a worker that started late still searches the table.
        std::lock_guard<std::mutex> clearing(s_jobWorkerCreation);
        for (uint32_t i = 0; i < total; ++i) {
            s_jobWorkerTable[i] = JobWorkerEntry{};
        }
    }
    s_totalWorkers.store(0, std::memory_order_release);
    {
        // Records left in the rings are dropped with them.
        JobLockScope locked;
        for (JobRing& ring : s_jobRings) {
            ring.Clear();
        }
    }
    for (JobSemaphore& semaphore : s_jobSemaphores) {
        semaphore.Reset();
    }
    s_jobRunning.store(0, std::memory_order_release);
}

uint32_t GetJobWorkerNumber() {
    return t_jobWorkerNumber;
}

uint32_t GetJobWorkerCount() {
    return s_totalWorkers.load(std::memory_order_acquire);
}

uint32_t GetStandardJobWorkerCount() {
    return s_standardWorkers.load(std::memory_order_relaxed);
}

uint32_t GetLowJobWorkerCount() {
    return s_lowWorkers.load(std::memory_order_relaxed);
}

uint32_t GetJobWorkerProcessorCount() {
    return s_logicalProcessors.load(std::memory_order_relaxed);
}

bool AreJobWorkersRunning() {
    return s_jobRunning.load(std::memory_order_acquire) != 0;
}

bool IsJobWorkerShutdownRequested() {
    return s_jobShutdown.load(std::memory_order_acquire) != 0;
}

uint32_t GetJobRingCount(JobClass jobClass) {
    JobLockScope locked;
    return s_jobRings[jobClass].GetCount();
}

JobRing& GetJobRing(JobClass jobClass) {
    return s_jobRings[jobClass];
}

JobSemaphore& GetJobSemaphore(JobClass jobClass) {
    return s_jobSemaphores[jobClass];
}

} // namespace qel
