// The run-time tracks of a timeline: an action track feeds the input pins of one action-graph node from the
// keys of its rows, an output track fires a named output of the timeline. FireRange picks the keys that the
// play head passes between two times (forward or backward, optionally only the keys marked for seeks) and
// hands each as an event to the track's host, which sorts and fires the events of one pass.
//
// Key values are held (the last key), blended between a key and the next by the row's interpolation (step,
// linear, smooth) or evaluated on the key's curve channels. The track reads its records in place: they must
// have passed CheckTimelineData and outlive the track. The track owns its curve rows; the events it hands on
// belong to the host. Main thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/instance/timeline/ActionGraphValue.h"

#include <cstdint>

class Instance;
class ActionGraphNode;

namespace qel {

class CurveType;
class TimelineStateMachine;

// A key passed by the play head, fired in (time, order) order with the other events of its pass.
class IAGTimelineTrackEvent {
public:
    IAGTimelineTrackEvent(float time, uint32_t order) : m_time(time), m_order(order) {}
    virtual ~IAGTimelineTrackEvent() = default;
    // Earlier by more than 0.00001 s, or as early and lower in order.
    virtual bool SortsBefore(const IAGTimelineTrackEvent& other) const;
    virtual bool SortsNotBefore(const IAGTimelineTrackEvent& other) const { return !SortsBefore(other); }
    virtual void Fire() = 0;

    float GetTime() const { return m_time; }
    uint32_t GetOrder() const { return m_order; }

private:
    float m_time;
    uint32_t m_order;
};

// Posts its value into input pin 0 of the row's graph node. Holds one reference to the value's string.
class TimelineActionTrackEvent final : public IAGTimelineTrackEvent {
public:
    TimelineActionTrackEvent(float time, uint32_t order, const ActionGraphValue& value,
                             ActionGraphNode* node);
    ~TimelineActionTrackEvent() override;
    void Fire() override;
    const ActionGraphValue& GetValue() const { return m_value; }
    ActionGraphNode* GetNode() const { return m_node; }

private:
    ActionGraphValue m_value;
    ActionGraphNode* m_node;
};

// Fires the timeline output of the track's name hash on the machine's listeners.
class TimelineActionGraphOutputTrackEvent final : public IAGTimelineTrackEvent {
public:
    TimelineActionGraphOutputTrackEvent(float time, uint32_t order, uint32_t hash,
                                        TimelineStateMachine* machine)
        : IAGTimelineTrackEvent(time, order), m_hash(hash), m_machine(machine) {}
    void Fire() override;
    uint32_t GetHash() const { return m_hash; }

private:
    uint32_t m_hash;
    TimelineStateMachine* m_machine;
};

// What a track needs of the timeline that owns it.
class ITimelineTrackHost {
public:
    // Takes the event (sorted and fired with the others of the pass).
    virtual void QueueEvent(IAGTimelineTrackEvent* event) = 0;
    // The timeline's own instance: instance references of keys are resolved relative to it.
    virtual const Instance* GetTimelineOwnerInstance() const = 0;
    virtual TimelineStateMachine* GetTimelineMachine() = 0;

protected:
    ~ITimelineTrackHost() = default;
};

struct TimelineRowState {
    ActionGraphNode* node = nullptr; // the pass-through node that the row feeds
    bool exposed = false;
};

// The curve of a row with curve channels and the two keys it was last set up for.
struct TimelineCurveRow {
    CurveType* curve = nullptr;
    const uint8_t* keyA = nullptr;
    const uint8_t* keyB = nullptr;
};

class TimelineTrack {
public:
    TimelineTrack(const uint8_t* record, ITimelineTrackHost* host);
    virtual ~TimelineTrack();
    TimelineTrack(const TimelineTrack&) = delete;
    TimelineTrack& operator=(const TimelineTrack&) = delete;

    virtual void FireRange(float from, float to, bool seekOnly) = 0;

    const uint8_t* GetRecord() const { return m_record; }
    Array<TimelineRowState>& GetRowStates() { return m_rowStates; }
    // The value of key `keyIndex` of row `rowIndex` fired at time x.
    ActionGraphValue ComputeKeyValue(uint32_t rowIndex, uint32_t keyIndex, float x);

protected:
    const uint8_t* Row(uint32_t index) const;

    const uint8_t* m_record;
    Array<TimelineRowState> m_rowStates;
    ITimelineTrackHost* m_host;
    Array<TimelineCurveRow*> m_curveRows;
};

class TimelineActionTrack final : public TimelineTrack {
public:
    using TimelineTrack::TimelineTrack;
    void FireRange(float from, float to, bool seekOnly) override;
};

class TimelineActionGraphOutputTrack final : public TimelineTrack {
public:
    using TimelineTrack::TimelineTrack;
    void FireRange(float from, float to, bool seekOnly) override;
    static bool InForwardRange(float t, float from, float to) { return from <= t && t < to; }
    static bool InBackwardRange(float t, float from, float to) { return to <= t && t < from; }
};

// A row value type's key value as an action-graph value (strings get a new shared string with one reference
// held by the value; instance references resolve relative to the owner).
ActionGraphValue ConvertTimelineKeyValue(int16_t rowValueType, const uint8_t* key, const Instance* owner);

// How events reach the action graph: the game's action-graph runtime installs it; unset, events of action
// tracks go nowhere.
using TimelinePostNodeInput = void (*)(ActionGraphNode* node, uint32_t pin, const ActionGraphValue& value);
void SetTimelinePostNodeInput(TimelinePostNodeInput post);

} // namespace qel
