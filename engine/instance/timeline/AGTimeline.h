// AGTimeline: makes a timeline's action tracks act. When the timeline loads it builds a small action graph:
// one node per action track (of the node type the track's kind names) and one "TimelinePassThrough" node
// per row, linked into the track node's input pin that the row feeds. While the timeline plays, the keys the
// play head passes become events; the events of one pass, from every track, are sorted by time and then by
// order and posted into the rows' pass-through nodes. Exposed rows are not driven by their keys: they become
// named inputs of the timeline that its owner feeds. Output tracks become named outputs that fire when the
// play head passes one of their keys.
//
// Every placement owns exactly one AGTimeline, a listener and a delegate (priority 2) of its machine. The
// graph of the last load lives until the timeline loads again or the AGTimeline goes; the action-graph
// runtime is reached through ActionGraphServices (no graph while it is absent). Main thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/instance/timeline/ActionGraphServices.h"
#include "engine/instance/timeline/TimelineStateMachine.h"
#include "engine/instance/timeline/TimelineTrack.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qel {

class TimelinePlacement;

// The node type id of an action track's node kind (kinds outside the table give 0, the null node).
uint16_t TimelineNodeTypeId(int16_t kind);
constexpr uint16_t TimelinePassThroughTypeId = 305;

class AGTimeline final : public TimelineStateMachineListener,
                         public TimelineStateMachineDelegate,
                         private ITimelineTrackHost {
public:
    explicit AGTimeline(TimelinePlacement* placement);
    ~AGTimeline() override;
    AGTimeline(const AGTimeline&) = delete;
    AGTimeline& operator=(const AGTimeline&) = delete;

    // Listener.
    void OnEnterLoading(TimelineOwner* owner) override;
    void OnStop(bool skipped) override;
    void OnInput(uint32_t hash, const ActionGraphValue& value) override;
    // Delegate.
    uint8_t GetPriority() const override { return 2; }
    void OnTimeChanged(TimelineStatus& status) override;
    void UpdatePlaying(TimelineStatus& status) override;
    void UpdateSkipping(TimelineStatus& status) override;

    // Every enabled track picks the keys of [from, to) (all of them after a wrap, else only those marked for
    // the seek's direction) and the events fire in order. Nothing while the machine is in None.
    void FireRange(float from, float to, bool wrapped);

    const TimelineGraphDescription* GetGraphDescription() const { return m_description; }
    ActionGraphInstance* GetGraphInstance() const { return m_graph; }
    uint32_t GetTrackCount() const { return m_tracks.GetCount(); }
    TimelineTrack* GetTrack(uint32_t index) const { return m_tracks[index]; }

private:
    // ITimelineTrackHost.
    void QueueEvent(IAGTimelineTrackEvent* event) override;
    const Instance* GetTimelineOwnerInstance() const override;
    TimelineStateMachine* GetTimelineMachine() override;

    void Clear();
    void BuildGraph();
    void PlayPass(float from, float to);
    void Flush();

    TimelineGraphDescription* m_description = nullptr;
    ActionGraphInstance* m_graph = nullptr;
    Array<TimelineTrack*> m_tracks;
    std::unordered_map<uint32_t, std::vector<ActionGraphNode*>> m_inputs;
    TimelinePlacement* m_placement;
    const uint8_t* m_timelineData;
    Array<IAGTimelineTrackEvent*> m_queue;
};

} // namespace qel
