#include "engine/instance/timeline/AGTimeline.h"

#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelinePlacement.h"
#include "engine/instance/timeline/TimelineServices.h"
#include "tools/ashdata/TimelineDataWriter.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A named namespace: the test files of this folder share one unity translation unit.
namespace agtimeline_test {

using namespace qel;
using ashdata::TimelineKeySpec;
using ashdata::TimelineRowSpec;
using ashdata::TimelineSpec;
using ashdata::TimelineTrackSpec;

uint32_t g_clock = 0;

// The recording action-graph runtime: graphs made (with their descriptions copied), graphs destroyed, and
// every value posted, in one journal. Nodes are fake pointers that carry their graph and index.
struct GraphRecord {
    uint64_t owner = 0;
    std::vector<uint16_t> types;
    std::vector<std::string> names;
    std::vector<std::vector<int16_t>> links;
};
std::vector<GraphRecord> g_graphs;
std::vector<std::string> g_journal;

ActionGraphNode* FakeNode(uint32_t graph, uint32_t index) {
    return reinterpret_cast<ActionGraphNode*>(uintptr_t(0x10000 * (graph + 1) + 0x10 * (index + 1)));
}
std::string NodeName(const ActionGraphNode* node) {
    const auto bits = reinterpret_cast<uintptr_t>(node);
    return "g" + std::to_string(bits / 0x10000 - 1) + "n" + std::to_string((bits % 0x10000) / 0x10 - 1);
}
std::string Describe(const ActionGraphValue& value) {
    if (value.type == ActionGraphValue::Type_Float) {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(value.Get<float>()));
        return text;
    }
    return "type" + std::to_string(value.type);
}

void InstallRecordingGraphs() {
    ActionGraphServices services;
    services.createGraphInstance = [](const TimelineGraphDescription& description, uint64_t owner) {
        GraphRecord record;
        record.owner = owner;
        for (uint32_t i = 0; i < description.nodeCount; ++i) {
            record.types.push_back(description.nodes[i].typeId);
            record.names.push_back(description.nodes[i].name);
            EXPECT_EQ(description.nodes[i].flags, 1);
        }
        for (uint32_t i = 0; i < description.linkCount; ++i) {
            const TimelineGraphLink& l = description.links[i];
            record.links.push_back({l.sourceNode, l.targetNode, l.sourcePin, l.targetPin});
        }
        g_graphs.push_back(record);
        g_journal.push_back("create g" + std::to_string(g_graphs.size() - 1));
        return reinterpret_cast<ActionGraphInstance*>(uintptr_t(g_graphs.size()));
    };
    services.destroyGraphInstance = [](ActionGraphInstance* graph) {
        g_journal.push_back("destroy g" + std::to_string(reinterpret_cast<uintptr_t>(graph) - 1));
    };
    services.getGraphNode = [](ActionGraphInstance* graph, uint32_t index) {
        return FakeNode(uint32_t(reinterpret_cast<uintptr_t>(graph) - 1), index);
    };
    services.postInput = [](ActionGraphInstance*, ActionGraphNode* node, uint32_t pin,
                            const ActionGraphValue& value) {
        g_journal.push_back("input " + NodeName(node) + " pin" + std::to_string(pin) + " " + Describe(value));
    };
    SetActionGraphServices(services);
    SetTimelinePostNodeInput([](ActionGraphNode* node, uint32_t pin, const ActionGraphValue& value) {
        g_journal.push_back("post " + NodeName(node) + " pin" + std::to_string(pin) + " " + Describe(value));
    });
}

// Listens to the machine as the playing node would: declared inputs and outputs, and fired outputs.
struct RecordingListener : TimelineStateMachineListener {
    void OnInputDeclared(uint32_t hash, SharedString*) override { inputs.push_back(hash); }
    void OnOutputDeclared(uint32_t hash, uint32_t type) override { outputs.push_back({hash, type}); }
    void OnOutput(uint32_t hash, uint32_t type, const ActionGraphValue& value) override {
        g_journal.push_back("output " + std::to_string(hash == TimelineNameHash("Done")) + " type" +
                            std::to_string(type) + " " + std::to_string(value.payload[0]));
    }
    std::vector<uint32_t> inputs;
    std::vector<std::pair<uint32_t, uint32_t>> outputs;
};

TimelineKeySpec FloatKey(float time, float value, uint32_t order = 0, bool seekForward = false,
                         bool seekBackward = false) {
    TimelineKeySpec key;
    key.time = time;
    key.order = order;
    key.seekForward = seekForward;
    key.seekBackward = seekBackward;
    return key.Value(value);
}

TimelineRowSpec FloatRow(const std::string& name, int16_t pin, std::vector<TimelineKeySpec> keys,
                         bool exposed = false, const std::string& exposedName = "") {
    TimelineRowSpec row;
    row.name = name;
    row.pin = pin;
    row.valueType = TimelineValue_Float;
    row.keys = std::move(keys);
    row.exposed = exposed;
    row.exposedName = exposedName;
    return row;
}

TimelineTrackSpec Track(const std::string& name, int16_t type, int16_t kind, std::vector<TimelineRowSpec> rows) {
    TimelineTrackSpec track;
    track.name = name;
    track.type = type;
    track.nodeKind = kind;
    track.rows = std::move(rows);
    return track;
}

class AGTimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        g_clock = 1000;
        g_graphs.clear();
        g_journal.clear();
        TimelineServices services;
        services.clockMs = [] { return g_clock; };
        SetTimelineServices(services);
        InstallRecordingGraphs();
    }
    void TearDown() override {
        for (Instance* instance : m_instances) {
            TimelinePlacement::Destroy(instance);
        }
        InstanceArray::Get().Clear();
        SetTimelineServices({});
        SetActionGraphServices({});
        SetTimelinePostNodeInput(nullptr);
    }

    TimelinePlacement* Place(const TimelineSpec& spec, uint64_t uniqueId = 77) {
        m_data.push_back(std::make_unique<ashdata::LoadedTimelineBytes>(ashdata::WriteTimelineData(spec).Load()));
        EXPECT_TRUE(CheckTimelineData(m_data.back()->Data(), m_data.back()->Data(), m_data.back()->Size(), nullptr));
        m_records.push_back(std::make_unique<uint64_t[]>(TimelinePlacementRecord_Size / 8 + 1));
        const uint8_t* data = m_data.back()->Data();
        std::memcpy(reinterpret_cast<uint8_t*>(m_records.back().get()) + TimelinePlacementRecord_Data, &data,
                    sizeof(data));
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(uniqueId);
        m_instances.push_back(instance);
        TimelinePlacement* placement =
            TimelinePlacement::Create(instance, reinterpret_cast<const uint8_t*>(m_records.back().get()));
        if (placement != nullptr) {
            placement->GetMachine().AddListener(&m_listener);
        }
        return placement;
    }
    // Play request, then the frame that starts playback (about one 30 Hz frame of time).
    void Start(TimelinePlacement& placement) {
        placement.GetMachine().Play(&m_owner);
        UpdateAllTimelinePlacements();
        ASSERT_EQ(placement.GetMachine().GetStateId(), TimelineState_Playing);
    }
    void Frame(uint32_t ms) {
        g_clock += ms;
        UpdateAllTimelinePlacements();
    }
    std::vector<std::string> TakeJournal() { return std::exchange(g_journal, {}); }

    TimelineOwner m_owner;
    RecordingListener m_listener;
    std::vector<Instance*> m_instances;
    std::vector<std::unique_ptr<ashdata::LoadedTimelineBytes>> m_data;
    std::vector<std::unique_ptr<uint64_t[]>> m_records;
};

TEST_F(AGTimelineTest, LoadingBuildsANodePerActionTrackAndAPassThroughPerRowWithNamedInputsAndOutputs) {
    TimelineSpec spec;
    spec.duration = 5.0f;
    spec.tracks.push_back(Track("Sound", TimelineTrackType_Action, 43,
                                {FloatRow("volume", 2, {FloatKey(1.0f, 0.5f)}), FloatRow("pitch", 3, {}, true),
                                 FloatRow("speed", 4, {}, true, "Speed")}));
    spec.tracks.push_back(Track("Odd", TimelineTrackType_Action, 99, {FloatRow("rate", 5, {}, true, "Speed")}));
    spec.tracks.push_back(Track("Done", TimelineTrackType_Output, 0, {FloatRow("fire", 0, {FloatKey(1.0f, 0)})}));
    spec.tracks.push_back(Track("Other", 7, 0, {}));
    TimelinePlacement* placement = Place(spec);
    ASSERT_NE(placement, nullptr);
    placement->GetMachine().Play(&m_owner);

    ASSERT_EQ(g_graphs.size(), 1u);
    const GraphRecord& graph = g_graphs[0];
    EXPECT_EQ(graph.owner, 77u);
    EXPECT_EQ(graph.types, (std::vector<uint16_t>{1, 305, 305, 305, 0, 305}));
    EXPECT_EQ(graph.names, (std::vector<std::string>{"Timeline", "TimelinePassThrough", "TimelinePassThrough",
                                                     "TimelinePassThrough", "Timeline", "TimelinePassThrough"}));
    // Each pass-through node's output 0 feeds its row's pin of the track node.
    EXPECT_EQ(graph.links, (std::vector<std::vector<int16_t>>{{1, 0, 0, 2}, {2, 0, 0, 3}, {3, 0, 0, 4}, {5, 4, 0, 5}}));
    EXPECT_EQ(m_listener.outputs, (std::vector<std::pair<uint32_t, uint32_t>>{{TimelineNameHash("Done"), 1}}));
    // An exposed row without a name of its own is named after its track and row.
    EXPECT_EQ(m_listener.inputs, (std::vector<uint32_t>{TimelineNameHash("Sound: pitch"), TimelineNameHash("Speed"),
                                                        TimelineNameHash("Speed")}));
    EXPECT_EQ(placement->GetAGTimeline()->GetTrackCount(), 4u);
    EXPECT_EQ(placement->GetAGTimeline()->GetTrack(3), nullptr);

    // One value fed under a name reaches every exposed row of that name through its pass-through node.
    ActionGraphValue value;
    value.Set(ActionGraphValue::Type_Float, 2.5f);
    TakeJournal();
    placement->GetMachine().SetInput(TimelineNameHash("Speed"), value);
    placement->GetMachine().SetInput(TimelineNameHash("Sound: pitch"), value);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"input g0n3 pin0 2.5", "input g0n5 pin0 2.5",
                                                       "input g0n2 pin0 2.5"}));

    // A reload destroys the previous graph and builds a new one.
    placement->GetMachine().Stop();
    TakeJournal();
    placement->GetMachine().Play(&m_owner);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"destroy g0", "create g1"}));

    // Output tracks alone build no graph but still declare their outputs.
    TimelineSpec outputs;
    outputs.duration = 5.0f;
    outputs.tracks.push_back(Track("Done", TimelineTrackType_Output, 0, {FloatRow("fire", 0, {FloatKey(1.0f, 0)})}));
    TimelinePlacement* onlyOutputs = Place(outputs, 78);
    m_listener.outputs.clear();
    onlyOutputs->GetMachine().Play(&m_owner);
    EXPECT_EQ(g_graphs.size(), 2u);
    EXPECT_EQ(onlyOutputs->GetAGTimeline()->GetGraphDescription(), nullptr);
    EXPECT_EQ(m_listener.outputs.size(), 1u);
}

// Two action tracks and an output track whose keys fall in the same frames.
TimelineSpec InterleavedTracks() {
    TimelineSpec spec;
    spec.duration = 4.0f;
    spec.tracks.push_back(Track("A", TimelineTrackType_Action, 2,
                                {FloatRow("a", 0,
                                          {FloatKey(0.5f, 1.0f, 3), FloatKey(0.5f, 2.0f, 1, false, true),
                                           FloatKey(2.0f, 3.0f, 0, true)})}));
    spec.tracks.push_back(Track("B", TimelineTrackType_Action, 3,
                                {FloatRow("b", 0, {FloatKey(0.2f, 10.0f), FloatKey(0.5f, 20.0f, 2)})}));
    spec.tracks.push_back(Track("Done", TimelineTrackType_Output, 0, {FloatRow("o", 0, {FloatKey(0.5f, 0, 0)})}));
    return spec;
}

TEST_F(AGTimelineTest, TheEventsOfOnePassFireByTimeThenOrderAcrossTracksAndSeeksFireOnlyTheirMarkedKeys) {
    TimelinePlacement* placement = Place(InterleavedTracks());
    ASSERT_NE(placement, nullptr);
    Start(*placement);
    TakeJournal();
    Frame(600); // to about 0.63 s
    // Graph nodes: A 0, its row 1, B 2, its row 3.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"post g0n3 pin0 10", "output 1 type2 1", "post g0n1 pin0 2",
                                                       "post g0n3 pin0 20", "post g0n1 pin0 1"}));
    // Nothing while paused.
    placement->GetMachine().Pause();
    Frame(100);
    Frame(100);
    EXPECT_TRUE(TakeJournal().empty());
    placement->GetMachine().Resume();

    // A plain backward seek fires only the keys marked for backward seeks; playing on passes them again.
    placement->GetMachine().SetTime(0.1f, 0);
    Frame(0);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"post g0n1 pin0 2"}));
    Frame(500); // 0.1 to 0.6
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"post g0n3 pin0 10", "output 1 type2 1", "post g0n1 pin0 2",
                                                       "post g0n3 pin0 20", "post g0n1 pin0 1"}));
    // A forward seek over the key marked for it fires it alone.
    placement->GetMachine().SetTime(3.0f, 0);
    Frame(0);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"post g0n1 pin0 3"}));
}

TEST_F(AGTimelineTest, StoppingHalfWayFiresTheRemainingForwardSeekKeysUnlessTimeIsManualAndAWrapReplaysFromZero) {
    TimelinePlacement* placement = Place(InterleavedTracks());
    ASSERT_NE(placement, nullptr);
    Start(*placement);
    Frame(600);
    TakeJournal();
    placement->GetMachine().Stop();
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"post g0n1 pin0 3"}));

    m_owner.properties.manualTime = true;
    Start(*placement);
    placement->GetMachine().SetTime(1.0f, 0);
    Frame(0);
    TakeJournal();
    placement->GetMachine().Stop();
    EXPECT_TRUE(TakeJournal().empty());

    // Looping: the frame that crosses the end plays up to it, the wrap replays every key from 0.
    m_owner.properties.manualTime = false;
    m_owner.loopCount = 2;
    Start(*placement);
    Frame(3000); // to about 3.03 s
    TakeJournal();
    Frame(1200); // past the end: 4.23 s, wrapped to 0.23 s on the next update
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{}));
    Frame(0);
    // Each start reloaded the graph: this is the third.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"post g2n3 pin0 10"}));
}

} // namespace agtimeline_test
