// The threaded file system with its request thread ("MSThreadedFileSystem"), a recursive lock and its
// own event manager, which it hands to the layers below so that their wake and read-completion events
// wake the thread too. The file system below must outlive it; all requests must be finished before it is
// destroyed. Construction and destruction on the main thread.
#pragma once

#include "engine/files/FileThread.h"
#include "engine/files/MSFileEventManager.h"
#include "engine/files/ThreadedFileSystem.h"

#include <atomic>
#include <mutex>
#include <thread>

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
    static void RequestThreadBody(void* self);

    MSFileEventManager m_manager;
    std::recursive_mutex m_lock;
    std::atomic<std::thread::id> m_owner{};
    uint32_t m_depth = 0;
    FileThread m_thread;
};

} // namespace qel
