// A set of up to 32 events addressed by bit (bit i is event i), auto-reset or manual-reset. Safe to use
// from any thread. Waits have no time-out; masks are processed from the highest set bit down.
//
// WaitAny answers the bit number of a signalled event of the mask (the highest when several are) and, for
// auto-reset events, consumes that one event. WaitAll answers 0 once every event of the mask is signalled
// and consumes them all at once (auto-reset). Both answer -1 at once when the mask names no event of the
// set (the wait cannot be made).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qel {

class IEventFlags {
public:
    virtual ~IEventFlags() = default;
    virtual void Set(uint32_t mask) = 0;
    virtual void Reset(uint32_t mask) = 0;
    virtual int WaitAny(uint32_t mask) = 0;
    virtual int WaitAll(uint32_t mask) = 0;
};

class EventFlags32 : public IEventFlags {
public:
    static constexpr uint32_t MaxEvents = 32;

    // min(count, 32) events, initially not signalled.
    EventFlags32(bool autoReset, uint32_t count);

    void Set(uint32_t mask) override;
    void Reset(uint32_t mask) override;
    int WaitAny(uint32_t mask) override;
    int WaitAll(uint32_t mask) override;

    uint32_t GetCount() const { return m_count; }
    // The signalled events, one bit each.
    uint32_t GetSignalled();

private:
    uint32_t ValidMask() const { return m_count >= 32 ? 0xFFFFFFFFu : (1u << m_count) - 1; }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint32_t m_signalled = 0;
    bool m_autoReset;
    uint32_t m_count;
};

} // namespace qel
