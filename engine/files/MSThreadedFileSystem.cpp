#include "engine/files/MSThreadedFileSystem.h"

namespace qel {

MSThreadedFileSystem::MSThreadedFileSystem(FileSystem* next) : ThreadedFileSystem(next) {
    m_eventManager = &m_manager;
    m_quitEvent = m_manager.CreateEvent();
    m_workEvent = m_manager.CreateEvent();
    next->SetEventManager(&m_manager);
    size_t stackSize = ThreadStackSize;
#if defined(ASH_SANITIZED)
    stackSize = 1u << 20; // sanitizers need much larger frames
#endif
    uint32_t id = 0;
    m_thread = StartThread(&id, &MSThreadedFileSystem::RequestThreadBody, this, ThreadPriority_Highest, -1,
                           "MSThreadedFileSystem", stackSize);
}

MSThreadedFileSystem::~MSThreadedFileSystem() {
    m_quitEvent->Signal();
    if (m_thread != nullptr) {
        WaitForThread(m_thread, -1);
        CloseThreadHandle(m_thread);
    }
    m_quitEvent->Destroy();
    m_workEvent->Destroy();
}

void MSThreadedFileSystem::Lock() {
    m_lock.Enter();
    ++m_depth;
}

void MSThreadedFileSystem::Unlock() {
    --m_depth;
    m_lock.Leave();
}

uint32_t MSThreadedFileSystem::LeaveAll() {
    if (!m_lock.IsHeldByCurrentThread()) {
        return 0;
    }
    uint32_t count = m_depth;
    for (uint32_t i = 0; i < count; ++i) {
        Unlock();
    }
    return count;
}

void MSThreadedFileSystem::Reenter(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        Lock();
    }
}

uint32_t MSThreadedFileSystem::RequestThreadBody(void* self) {
    MSThreadedFileSystem* fs = static_cast<MSThreadedFileSystem*>(self);
    for (;;) {
        fs->Lock();
        fs->m_next->Update();
        fs->Unlock();
        if (fs->m_eventManager->WaitAny() == fs->m_quitEvent) {
            return 0;
        }
    }
}

} // namespace qel
