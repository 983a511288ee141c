#include "engine/core/event/TimerManager.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/thread/CriticalSection.h"

#include <cmath>

TimerManager::TimerManager() {
    TimerGroup group;
    m_groups.PushBack(group);
    m_groups.PushBack(group);
    for (TimerGroup& g : m_groups) {
        g.active = 0;
        g.timers.Resize(0);
        g.pending.Resize(0);
    }
}

void TimerManager::ProcessLists() {
    for (TimerGroup& group : m_groups) {
        uint32_t i = 0;
        while (i < group.timers.GetCount()) {
            if (group.timers[i].expired != 0) {
                const uint32_t last = group.timers.GetCount() - 1;
                group.timers[i] = group.timers[last];
                group.timers.Resize(last); // the moved timer is examined next
            } else {
                ++i;
            }
        }
        for (const Timer& timer : group.pending) {
            group.timers.PushBack(timer);
        }
        group.pending.Resize(0);
    }
}

void TimerManager::Update(float dt) {
    ProcessLists();
    ++m_frameCounter;
    m_lastFrameTime = dt;
    const auto step = int64_t(double(dt) * 1000.0);
    EventSystem* events = EventSystem::Get();
    for (TimerGroup& group : m_groups) {
        if (group.active == 0) {
            continue;
        }
        group.elapsed = int32_t(uint32_t(group.elapsed) + uint32_t(step));
        // By index: a listener may add timers to the pending list, never to this one.
        for (uint32_t i = 0; i < group.timers.GetCount(); ++i) {
            Timer& timer = group.timers[i];
            if (timer.expired != 0 || !(timer.dueTime < uint32_t(group.elapsed))) {
                continue;
            }
            if (events != nullptr) {
                char name[sizeof(timer.eventName) + 1] = {};
                for (size_t c = 0; c < sizeof(timer.eventName) && timer.eventName[c] != '\0'; ++c) {
                    name[c] = timer.eventName[c];
                }
                const EventId id = EventSystem::GetEventId(name);
                EventPayload blank{0, 0, nullptr};
                qel::CriticalSectionLock lock(events->GetLock());
                events->DispatchToListeners(&id, nullptr, timer.payload != nullptr ? timer.payload : &blank,
                                            0);
            }
            Timer& fired = group.timers[i];
            // A repeating timer re-arms by its period; one without a usable period expires instead.
            const double period = fired.rate > 0.0f ? 1000.0 / double(fired.rate) : -1.0;
            if (fired.repeat != 0 && period >= 0.0 && period < 4294967296.0) {
                fired.dueTime += uint32_t(period);
            } else {
                fired.expired = 1;
            }
        }
    }
}
