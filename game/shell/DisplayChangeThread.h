// The render side of display-settings changes while no render device exists: a thread that, woken by the
// application's pre-enforce callback, runs yv::IYvApp::EnforceOnRenderThread, so that the main thread's
// enforcement finds its partner (it waits for the render side without limit). The render device's flush
// thread takes this role later.
//
// One instance at a time: Start installs it as the target of PreEnforceCallback; Stop (also run by the
// destructor) ends and joins the thread. Start and Stop on the main thread while no change is enforced.
#pragma once

#include "platform/app/AppConfig.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class DisplayChangeThread {
public:
    DisplayChangeThread() = default;
    ~DisplayChangeThread() { Stop(); }
    DisplayChangeThread(const DisplayChangeThread&) = delete;
    DisplayChangeThread& operator=(const DisplayChangeThread&) = delete;

    void Start();
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // The configuration record's pre-enforce callback: wakes the running instance (none: nothing happens).
    static void PreEnforceCallback(const yv::DisplaySettings& settings,
                                   const yv::DisplaySettingsChange& change);

private:
    void Run();
    void Wake();

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_requests = 0;
    bool m_stop = false;
};
