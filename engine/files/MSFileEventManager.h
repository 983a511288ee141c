// The file systems' event manager: up to 64 auto-reset events; WaitAny blocks (no time-out) until one of
// them fires, resets it and answers it (the lowest index first when several fired). Signal may be called
// from any thread; WaitAny is called by one waiting thread. Events are made by CreateEvent and ended with
// Destroy (or delete), which clears their slot. AddToJob hands an event to a job as a parameter; the event
// must live until that job has run. Events share the manager's state, so an event may outlive
// its manager (the layers below a threaded file system keep theirs until they are destroyed).
#pragma once

#include "engine/files/FileSystem.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace qel {

class MSFileEventManager : public FileEventManager {
public:
    static constexpr uint32_t MaxEvents = 64;
    class Event;

    struct State {
        std::mutex mutex;
        std::condition_variable signalled;
        uint32_t count = 0;
        Event* events[MaxEvents] = {};
        bool set[MaxEvents] = {};
    };

    class Event : public FileEvent {
    public:
        Event(std::shared_ptr<State> state, uint32_t index) : m_state(std::move(state)), m_index(index) {}
        ~Event() override;
        void Signal() override;
        void AddToJob(JobDesc* descriptor) override;
        void Destroy() override { delete this; }

    private:
        std::shared_ptr<State> m_state;
        uint32_t m_index;
    };

    MSFileEventManager() : m_state(std::make_shared<State>()) {}
    ~MSFileEventManager() override = default;

    FileEvent* CreateEvent() override;
    FileEvent* WaitAny() override;

private:
    std::shared_ptr<State> m_state;
};

} // namespace qel
