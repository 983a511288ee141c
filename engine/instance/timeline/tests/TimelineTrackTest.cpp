#include "engine/instance/timeline/TimelineTrack.h"

#include "engine/instance/timeline/TimelineCurve.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelineStateMachine.h"
#include "tools/ashdata/TimelineDataWriter.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qel;
using ashdata::TimelineChannelSpec;
using ashdata::TimelineKeySpec;
using ashdata::TimelineRowSpec;
using ashdata::TimelineSpec;
using ashdata::TimelineTrackSpec;

// Collects the events of a pass, sorted as the action-graph timeline fires them.
struct RecordingHost : ITimelineTrackHost {
    void QueueEvent(IAGTimelineTrackEvent* event) override { events.emplace_back(event); }
    const Instance* GetTimelineOwnerInstance() const override { return nullptr; }
    TimelineStateMachine* GetTimelineMachine() override { return &machine; }

    const TimelineActionTrackEvent& Action(size_t i) const {
        return static_cast<const TimelineActionTrackEvent&>(*events.at(i));
    }
    std::vector<std::unique_ptr<IAGTimelineTrackEvent>> events;
    TimelineStateMachine machine;
};

TimelineKeySpec Key(float time, uint32_t order = 0) {
    TimelineKeySpec key;
    key.time = time;
    key.order = order;
    return key;
}

TimelineKeySpec FloatKey(float time, float value) {
    return Key(time).Value(value);
}

// A timeline of one action track whose rows are given.
struct OneTrack {
    explicit OneTrack(std::vector<TimelineRowSpec> rows, int16_t type = TimelineTrackType_Action) {
        TimelineSpec spec;
        spec.duration = 10.0f;
        TimelineTrackSpec track;
        track.name = "Lights";
        track.type = type;
        track.rows = std::move(rows);
        spec.tracks.push_back(track);
        written = std::make_unique<ashdata::WrittenTimelineRecord>(ashdata::WriteTimelineData(spec));
        bytes = std::make_unique<ashdata::LoadedTimelineBytes>(written->Load());
        const uint8_t* data = bytes->Data();
        EXPECT_TRUE(CheckTimelineData(data, data, bytes->Size(), nullptr));
        const uint8_t* record = ReadTimelineField<const uint8_t*>(data, TimelineData_Tracks);
        if (type == TimelineTrackType_Action) {
            track_ = std::make_unique<TimelineActionTrack>(record, &host);
        } else {
            track_ = std::make_unique<TimelineActionGraphOutputTrack>(record, &host);
        }
    }
    TimelineTrack& operator*() { return *track_; }
    TimelineTrack* operator->() { return track_.get(); }

    std::unique_ptr<ashdata::WrittenTimelineRecord> written;
    std::unique_ptr<ashdata::LoadedTimelineBytes> bytes;
    RecordingHost host;
    std::unique_ptr<TimelineTrack> track_;
};

TimelineRowSpec Row(int16_t valueType, int16_t interpolation, std::vector<TimelineKeySpec> keys) {
    TimelineRowSpec row;
    row.name = "Row";
    row.valueType = valueType;
    row.interpolation = interpolation;
    row.keys = std::move(keys);
    return row;
}

std::vector<std::pair<float, uint32_t>> Fired(const RecordingHost& host) {
    std::vector<std::pair<float, uint32_t>> fired;
    for (const auto& event : host.events) {
        fired.emplace_back(event->GetTime(), event->GetOrder());
    }
    return fired;
}

TEST(TimelineTrackTest, ForwardAndBackwardPassesFireTheKeysInsideTheirHalfOpenRange) {
    OneTrack track({Row(TimelineValue_Float, TimelineInterpolation_Step,
                        {Key(0.5f, 2), Key(0.5f, 1), Key(1.0f, 0), Key(2.0f, 0)})});
    track->FireRange(0.0f, 1.0f, false);
    EXPECT_EQ(Fired(track.host), (std::vector<std::pair<float, uint32_t>>{{0.5f, 2}, {0.5f, 1}}));
    track.host.events.clear();
    track->FireRange(1.0f, 1.5f, false);
    EXPECT_EQ(Fired(track.host), (std::vector<std::pair<float, uint32_t>>{{1.0f, 0}}));
    // Backward: [to, from).
    track.host.events.clear();
    track->FireRange(2.0f, 0.5f, false);
    EXPECT_EQ(Fired(track.host), (std::vector<std::pair<float, uint32_t>>{{0.5f, 2}, {0.5f, 1}, {1.0f, 0}}));
    // Events of one time sort by order; a later time sorts after regardless of order.
    EXPECT_TRUE(track.host.events[1]->SortsBefore(*track.host.events[0]));
    EXPECT_TRUE(track.host.events[0]->SortsBefore(*track.host.events[2]));
    EXPECT_FALSE(track.host.events[2]->SortsBefore(*track.host.events[1]));
}

TEST(TimelineTrackTest, ASeekFiresOnlyTheKeysMarkedForItsDirection) {
    TimelineKeySpec forwardOnly = Key(1.0f, 1);
    forwardOnly.seekForward = true;
    TimelineKeySpec backwardOnly = Key(2.0f, 2);
    backwardOnly.seekBackward = true;
    OneTrack track(
        {Row(TimelineValue_Float, TimelineInterpolation_Step, {forwardOnly, backwardOnly, Key(3.0f, 3)})});
    track->FireRange(0.0f, 5.0f, true);
    EXPECT_EQ(Fired(track.host), (std::vector<std::pair<float, uint32_t>>{{1.0f, 1}}));
    track.host.events.clear();
    track->FireRange(5.0f, 0.0f, true);
    EXPECT_EQ(Fired(track.host), (std::vector<std::pair<float, uint32_t>>{{2.0f, 2}}));
}

TEST(TimelineTrackTest, AContinuousKeyFiresEveryPassUntilTheNextKeyAndExposedRowsNever) {
    TimelineKeySpec continuous = FloatKey(1.0f, 0.0f);
    continuous.continuous = true;
    TimelineRowSpec exposed = Row(TimelineValue_Float, TimelineInterpolation_Step, {Key(1.3f)});
    OneTrack track(
        {Row(TimelineValue_Float, TimelineInterpolation_Linear, {continuous, FloatKey(2.0f, 10.0f)}),
         exposed});
    track->GetRowStates()[1].exposed = true;
    track->FireRange(1.2f, 1.25f, false);
    track->FireRange(1.25f, 1.5f, false);
    ASSERT_EQ(track.host.events.size(), 2u);
    EXPECT_FLOAT_EQ(track.host.Action(0).GetTime(), 1.25f);
    EXPECT_FLOAT_EQ(track.host.Action(0).GetValue().Get<float>(), 2.5f);
    EXPECT_FLOAT_EQ(track.host.Action(1).GetValue().Get<float>(), 5.0f);
    // Past the next key the continuous key stops and the next key fires by itself at its own time.
    track.host.events.clear();
    track->FireRange(1.9f, 2.1f, false);
    EXPECT_EQ(Fired(track.host), (std::vector<std::pair<float, uint32_t>>{{2.0f, 0}}));
}

TEST(TimelineTrackTest, BlendedAndHeldValuesFollowTheRowInterpolation) {
    const uint32_t red = 0x000000FFu;
    const uint32_t alpha = 0xFF000000u;
    TimelineKeySpec text0 = Key(0.0f);
    text0.text = "first";
    TimelineKeySpec text1 = Key(1.0f);
    text1.text = "second";
    const float degrees[3] = {180.0f, 90.0f, 0.0f};
    OneTrack track({
        Row(TimelineValue_Float, TimelineInterpolation_Step, {FloatKey(0.0f, 2.0f), FloatKey(1.0f, 4.0f)}),
        Row(TimelineValue_Float, TimelineInterpolation_Linear, {FloatKey(0.0f, 2.0f), FloatKey(1.0f, 4.0f)}),
        Row(TimelineValue_Float, TimelineInterpolation_Smooth, {FloatKey(0.0f, 0.0f), FloatKey(1.0f, 10.0f)}),
        Row(TimelineValue_Int, TimelineInterpolation_Linear,
            {Key(0.0f).Value(int32_t(0)), Key(1.0f).Value(int32_t(-9))}),
        Row(TimelineValue_Color, TimelineInterpolation_Linear,
            {Key(0.0f).Value(red), Key(1.0f).Value(alpha)}),
        Row(TimelineValue_String, TimelineInterpolation_Linear, {text0, text1}),
        Row(TimelineValue_Rotation, TimelineInterpolation_Step, {Key(0.0f).Value(degrees)}),
        Row(TimelineValue_Float, 7, {FloatKey(0.0f, 2.0f), FloatKey(1.0f, 4.0f)}),
    });
    EXPECT_FLOAT_EQ(track->ComputeKeyValue(0, 0, 0.5f).Get<float>(), 2.0f);
    EXPECT_FLOAT_EQ(track->ComputeKeyValue(1, 0, 0.25f).Get<float>(), 2.5f);
    EXPECT_FLOAT_EQ(track->ComputeKeyValue(2, 0, 0.25f).Get<float>(), 1.5625f); // 3u^2 - 2u^3 of 0.25
    const ActionGraphValue integer = track->ComputeKeyValue(3, 0, 0.5f);
    EXPECT_EQ(integer.type, ActionGraphValue::Type_Int);
    EXPECT_EQ(integer.Get<int32_t>(), -4); // -4.5 truncated
    const ActionGraphValue colour = track->ComputeKeyValue(4, 0, 0.5f);
    EXPECT_EQ(colour.type, ActionGraphValue::Type_UInt);
    EXPECT_EQ(colour.Get<uint32_t>(), 0x7F00007Fu); // red 127, alpha 127
    // A string holds the first key's text until the exact time of the second.
    for (const auto& [x, expected] : {std::pair{0.999f, "first"}, std::pair{1.0f, "second"}}) {
        ActionGraphValue text = track->ComputeKeyValue(5, 0, x);
        ASSERT_EQ(text.type, ActionGraphValue::Type_String);
        EXPECT_STREQ(text.string->CStr(), expected);
        EXPECT_EQ(text.string->GetRefCount(), 1);
        text.ReleaseString();
    }
    // A last key is held as it is, a rotation in radians.
    EXPECT_FLOAT_EQ(track->ComputeKeyValue(1, 1, 3.0f).Get<float>(), 4.0f);
    const ActionGraphValue rotation = track->ComputeKeyValue(6, 0, 0.0f);
    float radians[3];
    std::memcpy(radians, rotation.payload, sizeof(radians));
    EXPECT_EQ(rotation.type, ActionGraphValue::Type_Vector);
    EXPECT_FLOAT_EQ(radians[0], 3.1415927f);
    EXPECT_FLOAT_EQ(radians[1], 1.5707964f);
    // An unknown interpolation gives the empty value.
    EXPECT_EQ(track->ComputeKeyValue(7, 0, 0.5f).type, ActionGraphValue::Type_Empty);
}

TEST(TimelineTrackTest, CurveChannelsEvaluateEachComponentByName) {
    const float a[3] = {0.0f, 0.0f, 0.0f};
    const float b[3] = {8.0f, 1.0f, 4.0f};
    TimelineKeySpec vectorA = Key(0.0f).Value(a);
    vectorA.channels = {
        TimelineChannelSpec{"X", TimelineChannelInterpolation_Step, {}},
        TimelineChannelSpec{"Y", TimelineChannelInterpolation_Bezier, {9.0f, 4.0f, 9.0f, 0.0f}}};
    TimelineKeySpec floatA = FloatKey(2.0f, 1.0f);
    floatA.channels = {TimelineChannelSpec{"Float", TimelineChannelInterpolation_Step, {}}};
    TimelineKeySpec colourA = Key(0.0f).Value(0x000000FFu);
    colourA.channels = {TimelineChannelSpec{"A", TimelineChannelInterpolation_Step, {}}};
    const float degreesA[3] = {0.0f, 0.0f, 0.0f};
    const float degreesB[3] = {90.0f, 0.0f, 0.0f};
    TimelineKeySpec rotationA = Key(0.0f).Value(degreesA);
    rotationA.channels = {TimelineChannelSpec{"Z", TimelineChannelInterpolation_Step, {}}};
    OneTrack track({
        Row(TimelineValue_Vector, TimelineInterpolation_Step, {vectorA, Key(1.0f).Value(b)}),
        Row(TimelineValue_Float, TimelineInterpolation_Linear, {floatA, FloatKey(4.0f, 3.0f)}),
        Row(TimelineValue_Color, TimelineInterpolation_Step, {colourA, Key(1.0f).Value(0xFF0000FFu)}),
        Row(TimelineValue_Rotation, TimelineInterpolation_Step, {rotationA, Key(1.0f).Value(degreesB)}),
    });
    float v[3];
    const ActionGraphValue vector = track->ComputeKeyValue(0, 0, 0.25f);
    std::memcpy(v, vector.payload, sizeof(v));
    EXPECT_EQ(vector.type, ActionGraphValue::Type_Vector);
    EXPECT_FLOAT_EQ(v[0], 0.0f);      // step holds A
    EXPECT_FLOAT_EQ(v[1], 1.703125f); // Bezier 0 -> 1 through 4 and 0 at t = 0.25
    EXPECT_FLOAT_EQ(v[2], 1.0f);      // no channel: linear
    // The curve overrides the row's own interpolation.
    EXPECT_FLOAT_EQ(track->ComputeKeyValue(1, 0, 3.0f).Get<float>(), 1.0f);
    // The colour's alpha steps while red is 255 in both keys.
    EXPECT_EQ(track->ComputeKeyValue(2, 0, 0.5f).Get<uint32_t>(), 0x000000FFu);
    const ActionGraphValue rotation = track->ComputeKeyValue(3, 0, 0.5f);
    std::memcpy(v, rotation.payload, sizeof(v));
    EXPECT_FLOAT_EQ(v[0], 0.7853982f); // 45 degrees in radians
}

TEST(TimelineTrackTest, AnOutputTrackFiresItsFirstKeyInRangeAsTheTimelineOutput) {
    struct OutputListener : TimelineStateMachineListener {
        void OnOutput(uint32_t hash, uint32_t valueType, const ActionGraphValue& value) override {
            outputs.push_back({hash, valueType, value.payload[0]});
        }
        std::vector<std::vector<uint32_t>> outputs;
    } listener;
    OneTrack track({Row(TimelineValue_Bool, TimelineInterpolation_Step, {Key(0.5f, 4), Key(0.75f, 1)})},
                   TimelineTrackType_Output);
    track.host.machine.AddListener(&listener);
    track->FireRange(0.0f, 1.0f, false);
    ASSERT_EQ(track.host.events.size(), 1u);
    EXPECT_EQ(track.host.events[0]->GetOrder(), 4u);
    track.host.events[0]->Fire();
    EXPECT_EQ(listener.outputs, (std::vector<std::vector<uint32_t>>{{TimelineNameHash("Lights"), 2u, 1u}}));
}

} // namespace
