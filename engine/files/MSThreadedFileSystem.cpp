#include "engine/files/MSThreadedFileSystem.h"

namespace qel {

MSThreadedFileSystem::MSThreadedFileSystem(FileSystem* next) : ThreadedFileSystem(next) {
    m_eventManager = &m_manager;
    m_quitEvent = m_manager.CreateEvent();
    m_workEvent = m_manager.CreateEvent();
    next->SetEventManager(&m_manager);
    m_thread.Start("MSThreadedFileSystem", ThreadStackSize, &MSThreadedFileSystem::RequestThreadBody, this);
}

MSThreadedFileSystem::~MSThreadedFileSystem() {
    m_quitEvent->Signal();
    m_thread.Join();
    m_quitEvent->Destroy();
    m_workEvent->Destroy();
}

void MSThreadedFileSystem::Lock() {
    m_lock.lock();
    m_owner.store(std::this_thread::get_id());
    ++m_depth;
}

void MSThreadedFileSystem::Unlock() {
    if (--m_depth == 0) {
        m_owner.store(std::thread::id());
    }
    m_lock.unlock();
}

uint32_t MSThreadedFileSystem::LeaveAll() {
    if (m_owner.load() != std::this_thread::get_id()) {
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

void MSThreadedFileSystem::RequestThreadBody(void* self) {
    MSThreadedFileSystem* fs = static_cast<MSThreadedFileSystem*>(self);
    for (;;) {
        fs->Lock();
        fs->m_next->Update();
        fs->Unlock();
        if (fs->m_eventManager->WaitAny() == fs->m_quitEvent) {
            return;
        }
    }
}

} // namespace qel
