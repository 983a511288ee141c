// An auto-reset event: Signal sets it (waking one waiter); Wait blocks until it is set and clears it. A
// signal that arrives while nobody waits stays set until the next Wait consumes it. Any thread.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qel {

class JobEvent {
public:
    void Signal();
    // Waits without time-out; true once the event was consumed.
    bool Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled = false;
};

} // namespace qel
