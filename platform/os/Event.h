// Events as the porting layer's threads use them: auto-reset (one waiter consumes each Set) or manual
// reset (stays set until Reset). Any thread may Set, Reset or Wait; the owner keeps the event alive while
// other threads can still reach it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace yv::os {

// A wait that never times out.
constexpr uint32_t WaitForever = 0xFFFFFFFFu;

class Event {
public:
    explicit Event(bool manualReset, bool initiallySet = false)
        : m_manualReset(manualReset), m_set(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was set within the time (milliseconds, or WaitForever); an auto-reset event is
    // cleared by the wait that sees it.
    bool Wait(uint32_t milliseconds = WaitForever);
    bool IsSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    const bool m_manualReset;
    bool m_set;
};

} // namespace yv::os
