// TimerManager: groups of millisecond clocks advanced by the frame time, with timers that send named events
// (with no target, to listeners only) when their group's clock passes their due time.
//
// Created by EventSystem::Create (groups 0 and 1, both active) and updated by EventSystem::Tick on the main
// thread; no lock of its own (the timers' events are delivered under the dispatcher lock). Timers join a
// group through its pending list and enter its timer list at the next update; an expired timer leaves at
// the next update. Other subsystems read the group clocks and the last frame time.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/event/EventListener.h"

#include <cstdint>

class TimerManager {
public:
    struct Timer {
        uint8_t repeat;        // re-arm after firing instead of expiring
        float rate;            // firings per second of a repeating timer
        char eventName[36];    // the event sent when the timer fires
        EventPayload* payload; // handed to the listeners (a blank payload when null)
        uint32_t dueTime;      // milliseconds of the group's clock
        int32_t expired;
    };

    struct TimerGroup {
        int32_t elapsed = 0; // milliseconds
        float scale = 1.0f;  // not read by the update
        uint8_t active = 0;
        qel::Array<Timer> timers;
        uint8_t marker = 1;
        qel::Array<Timer> pending; // timers waiting to be added
    };

    // Two inactive groups, frame counter 0, last frame time 0.
    TimerManager();

    // Drops the expired timers of every group and moves the pending timers in.
    void ProcessLists();
    // ProcessLists; counts the frame and keeps dt as the last frame time; advances every active group's
    // clock by dt in whole milliseconds and fires its due timers in list order.
    void Update(float dt);

    // The group's clock in milliseconds; 0 for a group that does not exist.
    int32_t GetGroupTime(uint32_t group) const {
        return group < m_groups.GetCount() ? m_groups[group].elapsed : 0;
    }
    uint32_t GetGroupCount() const { return m_groups.GetCount(); }
    TimerGroup& GetGroup(uint32_t group) { return m_groups[group]; }
    int32_t GetFrameCounter() const { return m_frameCounter; }
    // The current frame's time step in seconds.
    float GetLastFrameTime() const { return m_lastFrameTime; }

private:
    qel::Array<TimerGroup> m_groups;
    int32_t m_frameCounter = 0;
    float m_lastFrameTime = 0.0f;
};
