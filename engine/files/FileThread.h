// A named thread for the file systems' own workers (the request thread and the disk reader): started
// with a stack size and a raised priority where the system allows it, joined by its owner. The name is
// cut to the 15 characters Linux keeps. Start and Join are called by the owning thread only.
#pragma once

#include <cstddef>
#include <pthread.h>

namespace qel {

class FileThread {
public:
    using Body = void (*)(void* argument);

    FileThread() = default;
    ~FileThread();
    FileThread(const FileThread&) = delete;
    FileThread& operator=(const FileThread&) = delete;

    // False when the thread could not be created.
    bool Start(const char* name, size_t stackSize, Body body, void* argument);
    // Waits for the body to return; nothing when the thread never started.
    void Join();
    bool IsRunning() const { return m_started; }

private:
    static void* Trampoline(void* self);

    pthread_t m_thread{};
    bool m_started = false;
    Body m_body = nullptr;
    void* m_argument = nullptr;
    char m_name[16] = {};
};

} // namespace qel
