#include "engine/instance/timeline/AGTimeline.h"

#include "engine/instance/Instance.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelinePlacement.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace qel {

namespace {

ActionGraphServices s_actionGraphs;

// The node type ids of the action-track node kinds 0 to 47.
constexpr uint16_t AGNodeTypeIds[] = {
    16,  21,  34,  33,  14,  25,  755, 757, 206, 615, 187, 199, 205, 215, 233, 241,
    246, 248, 227, 262, 287, 288, 131, 132, 743, 362, 397, 373, 378, 451, 572, 573,
    521, 625, 645, 646, 647, 634, 633, 636, 614, 623, 114, 1,   6,   7,   2,   3,
};
static_assert(std::size(AGNodeTypeIds) == 48);

constexpr uint32_t AGDeclaredOutputType = 1;
constexpr size_t AGMaxInputNameLength = 255;

const uint8_t* AGTrackAt(const uint8_t* data, uint32_t index) {
    return ReadTimelineField<const uint8_t*>(data, TimelineData_Tracks) + uint64_t(index) * TimelineTrack_Size;
}

const uint8_t* AGRowAt(const uint8_t* track, uint32_t index) {
    return ReadTimelineField<const uint8_t*>(track, TimelineTrack_Rows) + uint64_t(index) * TimelineRow_Size;
}

const char* AGNameOrEmpty(const char* name) {
    return name != nullptr ? name : "";
}

} // namespace

void SetActionGraphServices(const ActionGraphServices& services) {
    s_actionGraphs = services;
}
const ActionGraphServices& GetActionGraphServices() {
    return s_actionGraphs;
}

uint16_t TimelineNodeTypeId(int16_t kind) {
    return kind >= 0 && size_t(kind) < std::size(AGNodeTypeIds) ? AGNodeTypeIds[kind] : 0;
}

AGTimeline::AGTimeline(TimelinePlacement* placement)
    : m_placement(placement), m_timelineData(placement->GetTimelineData()) {
    m_placement->GetMachine().AddListener(this);
    m_placement->GetMachine().AddDelegate(this);
}

AGTimeline::~AGTimeline() {
    Clear();
    m_placement->GetMachine().RemoveListener(this);
    m_placement->GetMachine().RemoveDelegate(this);
}

void AGTimeline::Clear() {
    if (m_description != nullptr) {
        delete[] m_description->nodes;
        delete[] m_description->links;
        delete m_description;
        m_description = nullptr;
    }
    for (TimelineTrack* track : m_tracks) {
        delete track;
    }
    m_tracks.Resize(0);
    m_inputs.clear();
    for (IAGTimelineTrackEvent* event : m_queue) {
        delete event;
    }
    m_queue.Resize(0);
}

// ---- Load ----------------------------------------------------------------------------------------------

void AGTimeline::OnEnterLoading(TimelineOwner* /*owner*/) {
    Clear();
    if (m_graph != nullptr) {
        if (s_actionGraphs.destroyGraphInstance != nullptr) {
            s_actionGraphs.destroyGraphInstance(m_graph);
        }
        m_graph = nullptr;
    }
    if (m_timelineData == nullptr) {
        return;
    }
    const uint32_t trackCount = ReadTimelineField<uint32_t>(m_timelineData, TimelineData_TrackCount);
    m_tracks.Reserve(trackCount);
    for (uint32_t t = 0; t < trackCount; ++t) {
        const uint8_t* record = AGTrackAt(m_timelineData, t);
        switch (ReadTimelineField<int16_t>(record, TimelineTrack_Type)) {
        case TimelineTrackType_Action:
            m_tracks.PushBack(new TimelineActionTrack(record, this));
            break;
        case TimelineTrackType_Output:
            m_tracks.PushBack(new TimelineActionGraphOutputTrack(record, this));
            break;
        default:
            m_tracks.PushBack(nullptr); // never plays
            break;
        }
    }
    BuildGraph();
}

void AGTimeline::BuildGraph() {
    TimelineStateMachine& machine = m_placement->GetMachine();
    uint32_t actionTracks = 0;
    uint32_t rows = 0;
    for (TimelineTrack* track : m_tracks) {
        if (track == nullptr) {
            continue;
        }
        const uint8_t* record = track->GetRecord();
        if (ReadTimelineField<int16_t>(record, TimelineTrack_Type) == TimelineTrackType_Output) {
            machine.DeclareOutput(TimelineNameHash(ReadTimelineField<const char*>(record, TimelineTrack_Name)),
                                  AGDeclaredOutputType);
            continue;
        }
        ++actionTracks;
        rows += ReadTimelineField<uint32_t>(record, TimelineTrack_RowCount);
    }
    if (actionTracks == 0) {
        return;
    }

    m_description = new TimelineGraphDescription;
    m_description->nodeCount = actionTracks + rows;
    m_description->linkCount = rows;
    m_description->nodes = new TimelineGraphNode[m_description->nodeCount];
    m_description->links = new TimelineGraphLink[m_description->linkCount];
    uint32_t node = 0;
    uint32_t link = 0;
    for (TimelineTrack* track : m_tracks) {
        const uint8_t* record = track != nullptr ? track->GetRecord() : nullptr;
        if (record == nullptr || ReadTimelineField<int16_t>(record, TimelineTrack_Type) != TimelineTrackType_Action) {
            continue;
        }
        const uint8_t* description = ReadTimelineField<const uint8_t*>(record, TimelineTrack_Node);
        const void* properties = ReadTimelineField<const void*>(description, TimelineNode_Properties);
        const uint32_t trackNode = node++;
        m_description->nodes[trackNode] = {
            TimelineNodeTypeId(ReadTimelineField<int16_t>(description, TimelineNode_Kind)), properties, 1,
            "Timeline"};
        const uint32_t rowCount = ReadTimelineField<uint32_t>(record, TimelineTrack_RowCount);
        for (uint32_t r = 0; r < rowCount; ++r) {
            const uint32_t passThrough = node++;
            m_description->nodes[passThrough] = {TimelinePassThroughTypeId, properties, 1, "TimelinePassThrough"};
            m_description->links[link++] = {int16_t(passThrough), int16_t(trackNode), 0,
                                            ReadTimelineField<int16_t>(AGRowAt(record, r), TimelineRow_Pin)};
        }
    }

    if (s_actionGraphs.createGraphInstance != nullptr) {
        const Instance* instance = m_placement->GetInstance();
        m_graph = s_actionGraphs.createGraphInstance(*m_description, instance != nullptr ? instance->GetUniqueID() : 0);
    }

    // The rows' pass-through nodes of the graph, in the order in which the description lists them.
    uint32_t k = 0;
    for (TimelineTrack* track : m_tracks) {
        const uint8_t* record = track != nullptr ? track->GetRecord() : nullptr;
        if (record == nullptr || ReadTimelineField<int16_t>(record, TimelineTrack_Type) != TimelineTrackType_Action) {
            continue;
        }
        ++k; // the track's node
        Array<TimelineRowState>& states = track->GetRowStates();
        for (uint32_t r = 0; r < states.GetCount(); ++r, ++k) {
            ActionGraphNode* graphNode = m_graph != nullptr && s_actionGraphs.getGraphNode != nullptr
                                             ? s_actionGraphs.getGraphNode(m_graph, k)
                                             : nullptr;
            const uint8_t* row = AGRowAt(record, r);
            if (row[TimelineRow_Exposed] != 0) {
                states[r].exposed = true;
                const char* exposedName = ReadTimelineField<const char*>(row, TimelineRow_ExposedName);
                char name[AGMaxInputNameLength + 1];
                if (exposedName != nullptr && exposedName[0] != '\0') {
                    std::snprintf(name, sizeof(name), "%s", exposedName);
                } else {
                    std::snprintf(name, sizeof(name), "%s: %s",
                                  AGNameOrEmpty(ReadTimelineField<const char*>(record, TimelineTrack_Name)),
                                  AGNameOrEmpty(ReadTimelineField<const char*>(row, TimelineRow_Name)));
                }
                machine.DeclareInput(name);
                m_inputs[TimelineNameHash(name)].push_back(graphNode);
            }
            states[r].node = graphNode;
        }
    }
}

// ---- Playback ------------------------------------------------------------------------------------------

void AGTimeline::QueueEvent(IAGTimelineTrackEvent* event) {
    const uint32_t count = m_queue.GetCount();
    if (count == 0 || !event->SortsBefore(*m_queue[count - 1])) {
        m_queue.PushBack(event);
        return;
    }
    uint32_t at = 0;
    while (at < count && m_queue[at]->SortsBefore(*event)) {
        ++at;
    }
    m_queue.InsertRange(m_queue.begin() + at, &event, &event + 1);
}

const Instance* AGTimeline::GetTimelineOwnerInstance() const {
    return m_placement->GetInstance();
}

TimelineStateMachine* AGTimeline::GetTimelineMachine() {
    return &m_placement->GetMachine();
}

void AGTimeline::Flush() {
    // The queue is taken whole first: a fired output may stop the timeline, which plays a pass of its own.
    Array<IAGTimelineTrackEvent*> events = std::move(m_queue);
    for (IAGTimelineTrackEvent* event : events) {
        event->Fire();
        delete event;
    }
}

void AGTimeline::PlayPass(float from, float to) {
    for (TimelineTrack* track : m_tracks) {
        if (track != nullptr && track->GetRecord()[TimelineTrack_Enabled] != 0) {
            track->FireRange(from, to, false);
        }
    }
    Flush();
}

void AGTimeline::FireRange(float from, float to, bool wrapped) {
    if (m_placement->GetMachine().GetStateId() == TimelineState_None) {
        return;
    }
    for (TimelineTrack* track : m_tracks) {
        if (track != nullptr && track->GetRecord()[TimelineTrack_Enabled] != 0) {
            track->FireRange(from, to, !wrapped);
        }
    }
    Flush();
}

void AGTimeline::UpdatePlaying(TimelineStatus& /*status*/) {
    if (m_placement->GetCurrentTime() != m_placement->GetPreviousTime()) {
        PlayPass(m_placement->GetPreviousTime(), m_placement->GetCurrentTime());
    }
}

void AGTimeline::UpdateSkipping(TimelineStatus& status) {
    if (status.requested == TimelineState_Skipping) {
        UpdatePlaying(status);
    }
}

void AGTimeline::OnTimeChanged(TimelineStatus& status) {
    FireRange(m_placement->GetPreviousTime(), status.seekTime,
              (status.flags & TimelineStatus::Flag_Wrapped) != 0);
}

void AGTimeline::OnStop(bool /*skipped*/) {
    const TimelineOwner* owner = m_placement->GetOwner();
    if (owner != nullptr && owner->properties.manualTime) {
        return;
    }
    // Keys marked for forward seeks between the last position and the end still fire.
    FireRange(m_placement->GetPreviousTime(), m_placement->GetDuration() + TimelinePlacement::FrameSeconds,
              false);
}

void AGTimeline::OnInput(uint32_t hash, const ActionGraphValue& value) {
    const auto found = m_inputs.find(hash);
    if (found == m_inputs.end() || s_actionGraphs.postInput == nullptr) {
        return;
    }
    for (ActionGraphNode* node : found->second) {
        s_actionGraphs.postInput(m_graph, node, 0, value);
    }
}

} // namespace qel
