// Engine threads: StartThread starts every engine thread with a priority code, an optional processor, a
// name and a stack size; Thread is the base of long-running worker objects.
//
// Handles: StartThread returns a handle the caller owns (null when the thread could not be created); the
// thread itself holds a second reference until it ends. WaitForThread waits for the end with a time-out,
// CloseThreadHandle drops the caller's reference (the thread runs on). Priorities map to nice values
// relative to the starting thread and are best-effort (raising needs the privilege); a processor from 0 to
// 31 pins the thread when that processor is allowed. Names are cut to the 15 characters Linux keeps.
//
// Thread: the owner calls Start; the common entry runs Run, closes the handle and clears the id and the
// handle. Run implementations poll IsStopRequested and leave their loop when it is set. A derived class
// must call StopAndWait in its own destructor (its members die before the base destructor runs); the
// base destructor does it too and never returns while the thread runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qel {

struct ThreadRecord;
using ThreadHandle = ThreadRecord*;
// The thread-procedure form: receives the parameter, returns the exit code.
using ThreadEntry = uint32_t (*)(void* parameter);

// Priority codes.
enum ThreadPriority : int {
    ThreadPriority_Idle = 0,
    ThreadPriority_Lowest = 1,
    ThreadPriority_BelowNormal = 2,
    ThreadPriority_Normal = 3,
    ThreadPriority_AboveNormal = 4,
    ThreadPriority_Highest = 5,
    ThreadPriority_TimeCritical = 6,
};

// The nice offset a priority code maps to (any unknown code is normal, 0).
int ThreadPriorityToNiceOffset(int priorityCode);

// Starts a thread running entry(parameter). The thread id (the kernel's thread id) is written to *threadId
// before the function returns (0 on failure). Processor -1 (or anything outside 0..31) leaves the affinity
// alone; a null name leaves the thread unnamed; stack size 0 takes the default.
ThreadHandle StartThread(uint32_t* threadId, ThreadEntry entry, void* parameter, int priorityCode,
                         int processor, const char* name, size_t stackSize);
// Waits until the thread has ended; false when the time-out passed first (negative = no time-out).
bool WaitForThread(ThreadHandle handle, int64_t timeoutMs);
// Drops the caller's reference; a null handle is ignored.
void CloseThreadHandle(ThreadHandle handle);
// Names a thread of this process for debuggers (cut to 15 characters).
void SetThreadName(uint32_t threadId, const char* name);
// The calling thread's id.
uint32_t GetCurrentThreadId();

class Thread {
public:
    Thread() = default;
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The thread body.
    virtual void Run() = 0;

    // Starts the thread through StartThread with the common entry; false when it could not be created or
    // is already running.
    bool Start(int priorityCode, int processor, const char* name, size_t stackSize);
    // Sets stop requested and waits (1 ms at a time) until the common entry has cleared the handle.
    void StopAndWait();

    bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire) != 0; }
    bool IsRunning() const { return m_handle.load(std::memory_order_acquire) != nullptr; }
    uint32_t GetThreadId() const { return m_threadId.load(std::memory_order_acquire); }

private:
    static uint32_t CommonEntry(void* parameter);

    std::atomic<ThreadHandle> m_handle{nullptr};
    std::atomic<uint32_t> m_threadId{0};
    std::atomic<uint8_t> m_stopRequested{0};
};

} // namespace qel
