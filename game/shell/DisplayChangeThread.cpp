#include "game/shell/DisplayChangeThread.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"

#include <atomic>

namespace {

std::atomic<DisplayChangeThread*> s_displayChangeThread{nullptr};

} // namespace

void DisplayChangeThread::Start() {
    if (m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        m_requests = 0;
    }
    m_thread = std::thread(&DisplayChangeThread::Run, this);
    s_displayChangeThread.store(this);
}

void DisplayChangeThread::Stop() {
    DisplayChangeThread* self = this;
    s_displayChangeThread.compare_exchange_strong(self, nullptr);
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DisplayChangeThread::PreEnforceCallback(const yv::DisplaySettings&, const yv::DisplaySettingsChange&) {
    if (DisplayChangeThread* thread = s_displayChangeThread.load()) {
        thread->Wake();
    }
}

void DisplayChangeThread::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_requests;
    }
    m_wake.notify_one();
}

void DisplayChangeThread::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_requests > 0; });
            if (m_stop) {
                return;
            }
            --m_requests;
        }
        // The enforcement was requested before the callback woke this thread: no wait is needed to find it.
        if (yv::IYvApp* app = yv::GetApp()) {
            app->EnforceOnRenderThread(false);
        }
    }
}
