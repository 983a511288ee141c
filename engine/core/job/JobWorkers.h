// The job worker pool: three classes of worker threads (standard, low, idle), each serving only its own
// ring of job records and woken through its own semaphore; the job lock (JobLock.h) guards the rings.
//
// Lifecycle: not started -> running (CreateJobWorkers, or StartJobWorkers at start-up) -> stopped
// (StopJobWorkers at shutdown, which joins every worker). Starting a running pool does nothing. Records
// still in the rings at shutdown are dropped with the rings and never run. Start and stop from one thread
// (the process entry); every other function may be called from any thread.
//
// Work reaches the rings only through job chains (JobChain.h). Worker threads run on 256 KiB stacks;
// priorities (standard above normal, low normal, idle below normal) are best-effort on this platform.
#pragma once

#include <cstdint>

namespace qel {

class JobRing;
class JobSemaphore;

enum JobClass : uint32_t {
    JobClass_Standard = 0,
    JobClass_Low = 1,
    JobClass_Idle = 2,
    JobClass_Count = 3,
};

constexpr uint32_t MaxJobWorkers = 34;
constexpr uint32_t JobWorkerStackSize = 0x40000;
constexpr uint32_t StandardRingCapacity = 5120;
constexpr uint32_t LowRingCapacity = 2048;
constexpr uint32_t IdleRingCapacity = 128;

// The number of processors in the process affinity mask.
uint32_t GetLogicalProcessorCount();
// Logs "CPU count: logical = %d" under "MultiCore" and creates the workers for that count.
void StartJobWorkers();
// min(count, 16) standard, min(count, 16) low and min(count, 2) idle workers.
void CreateJobWorkers(uint32_t count);
void StopJobWorkers();
// Stops and joins every worker; the rings are emptied.
void ShutdownJobWorkers();

// The calling thread's worker number: its index in the worker table plus one, 0 on other threads.
uint32_t GetJobWorkerNumber();
uint32_t GetJobWorkerCount();
uint32_t GetStandardJobWorkerCount();
uint32_t GetLowJobWorkerCount();
// The logical processor count the pool was last created for.
uint32_t GetJobWorkerProcessorCount();
bool AreJobWorkersRunning();
bool IsJobWorkerShutdownRequested();
// Records in a class's ring that no worker has taken yet (taken-by-helper records included).
uint32_t GetJobRingCount(JobClass jobClass);

// The class's ring and semaphore (for the job chains).
JobRing& GetJobRing(JobClass jobClass);
JobSemaphore& GetJobSemaphore(JobClass jobClass);

} // namespace qel
