#include "engine/core/thread/Thread.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace qel {

// What a handle points at: shared by the caller and the thread, freed when both have let go.
struct ThreadRecord {
    ThreadEntry entry;
    void* parameter;
    int niceValue;
    int processor;
    char name[16];
    bool hasName;

    std::mutex mutex;
    std::condition_variable changed;
    uint32_t threadId = 0;
    bool started = false;
    bool finished = false;
    int references = 2;
};

namespace {

constexpr size_t ThreadNameLimit = 15;

void ReleaseThreadRecord(ThreadRecord* record) {
    bool last;
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        last = --record->references == 0;
    }
    if (last) {
        delete record;
    }
}

void* ThreadTrampoline(void* argument) {
    auto* record = static_cast<ThreadRecord*>(argument);
    const auto tid = static_cast<uint32_t>(gettid());
    // Priority, processor and name are applied before the entry runs, as if the thread had been created
    // suspended and set up by its creator. Every step is best-effort.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), record->niceValue);
    if (record->processor >= 0 && record->processor <= 31) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(record->processor, &set);
        sched_setaffinity(0, sizeof(set), &set);
    }
    if (record->hasName) {
        pthread_setname_np(pthread_self(), record->name);
    }
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->threadId = tid;
        record->started = true;
    }
    record->changed.notify_all();

    record->entry(record->parameter);

    {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->finished = true;
    }
    record->changed.notify_all();
    ReleaseThreadRecord(record);
    return nullptr;
}

} // namespace

int ThreadPriorityToNiceOffset(int priorityCode) {
    switch (priorityCode) {
    case ThreadPriority_Idle:
        return 19;
    case ThreadPriority_Lowest:
        return 2;
    case ThreadPriority_BelowNormal:
        return 1;
    case ThreadPriority_AboveNormal:
        return -1;
    case ThreadPriority_Highest:
        return -2;
    case ThreadPriority_TimeCritical:
        return -15;
    default:
        return 0;
    }
}

ThreadHandle StartThread(uint32_t* threadId, ThreadEntry entry, void* parameter, int priorityCode,
                         int processor, const char* name, size_t stackSize) {
    if (threadId != nullptr) {
        *threadId = 0;
    }
    auto* record = new ThreadRecord{};
    record->entry = entry;
    record->parameter = parameter;
    errno = 0;
    const int baseNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    int nice = (errno == 0 ? baseNice : 0) + ThreadPriorityToNiceOffset(priorityCode);
    record->niceValue = nice < -20 ? -20 : (nice > 19 ? 19 : nice);
    record->processor = processor;
    record->hasName = name != nullptr;
    if (name != nullptr) {
        std::strncpy(record->name, name, ThreadNameLimit);
        record->name[ThreadNameLimit] = '\0';
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        size_t size = stackSize < minimum ? minimum : stackSize;
        size = (size + pageSize - 1) & ~(pageSize - 1);
        pthread_attr_setstacksize(&attributes, size);
    }
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, ThreadTrampoline, record);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        delete record;
        return nullptr;
    }
    // Wait until the thread has set itself up, so its id can be handed back.
    std::unique_lock<std::mutex> lock(record->mutex);
    record->changed.wait(lock, [record] { return record->started; });
    if (threadId != nullptr) {
        *threadId = record->threadId;
    }
    return record;
}

bool WaitForThread(ThreadHandle handle, int64_t timeoutMs) {
    if (handle == nullptr) {
        return true;
    }
    std::unique_lock<std::mutex> lock(handle->mutex);
    if (timeoutMs < 0) {
        handle->changed.wait(lock, [handle] { return handle->finished; });
        return true;
    }
    return handle->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [handle] { return handle->finished; });
}

void CloseThreadHandle(ThreadHandle handle) {
    if (handle != nullptr) {
        ReleaseThreadRecord(handle);
    }
}

void SetThreadName(uint32_t threadId, const char* name) {
    if (name == nullptr) {
        return;
    }
    char cut[ThreadNameLimit + 1];
    std::strncpy(cut, name, ThreadNameLimit);
    cut[ThreadNameLimit] = '\0';
    if (threadId == GetCurrentThreadId()) {
        pthread_setname_np(pthread_self(), cut);
        return;
    }
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/comm", threadId);
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file >= 0) {
        const ssize_t written = write(file, cut, std::strlen(cut));
        (void)written; // a thread that has just ended cannot be named: nothing to do
        close(file);
    }
}

uint32_t GetCurrentThreadId() {
    return static_cast<uint32_t>(gettid());
}

Thread::~Thread() {
    StopAndWait();
}

bool Thread::Start(int priorityCode, int processor, const char* name, size_t stackSize) {
    if (IsRunning()) {
        return false;
    }
    m_stopRequested.store(0, std::memory_order_release);
    uint32_t id = 0;
    ThreadHandle handle = StartThread(&id, CommonEntry, this, priorityCode, processor, name, stackSize);
    if (handle == nullptr) {
        return false;
    }
    m_threadId.store(id, std::memory_order_release);
    // The common entry waits for this store before it runs the body, so a short Run cannot clear the
    // handle before the owner has stored it.
    m_handle.store(handle, std::memory_order_release);
    m_handle.notify_all();
    return true;
}

uint32_t Thread::CommonEntry(void* parameter) {
    auto* self = static_cast<Thread*>(parameter);
    self->m_handle.wait(nullptr, std::memory_order_acquire);
    self->Run();
    CloseThreadHandle(self->m_handle.load(std::memory_order_acquire));
    self->m_threadId.store(0, std::memory_order_release);
    // Last touch of the object: once the handle is null the owner may destroy it.
    self->m_handle.store(nullptr, std::memory_order_release);
    return 0;
}

void Thread::StopAndWait() {
    m_stopRequested.store(1, std::memory_order_release);
    while (m_handle.load(std::memory_order_acquire) != nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace qel
