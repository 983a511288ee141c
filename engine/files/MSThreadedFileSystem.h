// The threaded file system with its request thread ("MSThreadedFileSystem"), a recursive lock and its
// own event manager, which it hands to the layers below so that their wake and read-completion events
// wake the thread too. The file system below must outlive it; all requests must be finished before it is
// destroyed. Construction and destruction on the main thread.
#pragma once

#include "engine/core/thread/CriticalSection.h"
#include "engine/core/thread/Thread.h"
#include "engine/files/MSFileEventManager.h"
#include "engine/files/ThreadedFileSystem.h"

namespace qel {

class MSThreadedFileSystem : public ThreadedFileSystem {
public:
    static constexpr size_t ThreadStackSize = 64 * 1024;

    explicit MSThreadedFileSystem(FileSystem* next);
    ~MSThreadedFileSystem() override;

    void Lock() override;
    void Unlock() override;

protected:
    uint32_t LeaveAll() override;
    void Reenter(uint32_t count) override;

private:
    static uint32_t RequestThreadBody(void* self);

    MSFileEventManager m_manager;
    CriticalSection m_lock;
    uint32_t m_depth = 0; // entries of the thread that holds the lock
    ThreadHandle m_thread = nullptr;
};

} // namespace qel
