#include "engine/files/FileThread.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qel {

FileThread::~FileThread() {
    Join();
}

bool FileThread::Start(const char* name, size_t stackSize, Body body, void* argument) {
    m_body = body;
    m_argument = argument;
    strncpy(m_name, name, sizeof(m_name) - 1);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
#if defined(ASH_SANITIZED)
    // Sanitizers need much larger frames than the plain build.
    stackSize = std::max<size_t>(stackSize, 1u << 20);
#endif
    pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    m_started = pthread_create(&m_thread, &attr, &FileThread::Trampoline, this) == 0;
    pthread_attr_destroy(&attr);
    return m_started;
}

void FileThread::Join() {
    if (m_started) {
        pthread_join(m_thread, nullptr);
        m_started = false;
    }
}

void* FileThread::Trampoline(void* self) {
    FileThread* thread = static_cast<FileThread*>(self);
    pthread_setname_np(pthread_self(), thread->m_name);
    thread->m_body(thread->m_argument);
    return nullptr;
}

} // namespace qel
