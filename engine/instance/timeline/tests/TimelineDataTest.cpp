#include "engine/instance/timeline/TimelineData.h"

#include "tools/ashdata/TimelineDataWriter.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace qel;

ashdata::TimelineSpec SampleTimeline() {
    ashdata::TimelineSpec spec;
    spec.duration = 4.0f;
    ashdata::TimelineTrackSpec track;
    track.name = "Track";
    ashdata::TimelineRowSpec row;
    row.name = "Row";
    row.valueType = TimelineValue_String;
    ashdata::TimelineKeySpec key;
    key.text = "text";
    key.channels = {ashdata::TimelineChannelSpec{"X", 1, {}}};
    row.keys = {key};
    track.rows = {row};
    spec.tracks = {track};
    return spec;
}

ashdata::EffectKeyRecordSpec SampleEffectKeys(size_t cameraKeys) {
    ashdata::EffectKeyRecordSpec spec;
    spec.camera = true;
    spec.cameraKeys.resize(cameraKeys);
    ashdata::EffectKeySpec animation;
    animation.kind = 4;
    animation.data = ashdata::EffectKeySpec::Animation;
    animation.name = "actor";
    ashdata::EffectKeySpec output;
    output.kind = 4;
    output.data = ashdata::EffectKeySpec::Output;
    output.name = "done";
    ashdata::EffectKeySpec input;
    input.kind = 1;
    input.data = ashdata::EffectKeySpec::Input;
    input.name = "in";
    spec.keys = {animation, output, input};
    return spec;
}

uint8_t* PointerAt(uint8_t* record, uint32_t offset) {
    return ReadTimelineField<uint8_t*>(record, offset);
}

template <typename T> void Write(uint8_t* record, uint32_t offset, T value) {
    std::memcpy(record + offset, &value, sizeof(T));
}

TEST(TimelineDataTest, RecordsWhoseCountsOrPointersLeaveTheirDataAreRefusedWithAMessage) {
    const ashdata::WrittenTimelineRecord written = ashdata::WriteTimelineData(SampleTimeline());
    {
        ashdata::LoadedTimelineBytes intact = written.Load();
        std::string error;
        EXPECT_TRUE(CheckTimelineData(intact.Data(), intact.Data(), intact.Size(), &error)) << error;
    }
    struct Case {
        const char* what;
        std::function<void(uint8_t*)> damage;
        const char* message;
    };
    auto track = [](uint8_t* d) { return PointerAt(d, TimelineData_Tracks); };
    auto row = [&](uint8_t* d) { return PointerAt(track(d), TimelineTrack_Rows); };
    auto key = [&](uint8_t* d) { return PointerAt(row(d), TimelineRow_Keys); };
    const Case cases[] = {
        {"track count", [](uint8_t* d) { Write<uint32_t>(d, TimelineData_TrackCount, 1000); }, "1000 tracks"},
        {"row count", [&](uint8_t* d) { Write<uint32_t>(track(d), TimelineTrack_RowCount, 0x40000000); },
         "rows of track 0"},
        {"key count", [&](uint8_t* d) { Write<uint32_t>(row(d), TimelineRow_KeyCount, 50); },
         "keys of track 0 row 0"},
        {"channel count", [&](uint8_t* d) { Write<uint32_t>(key(d), TimelineKey_ChannelCount, 9); },
         "curve channels"},
        {"track name", [&](uint8_t* d) { Write<const uint8_t*>(track(d), TimelineTrack_Name, d - 64); },
         "name of track 0"},
        {"string value",
         [&](uint8_t* d) { Write<const uint8_t*>(key(d), TimelineKey_Value, d + (1u << 20)); },
         "string of key 0"},
        {"node description",
         [&](uint8_t* d) { Write<const uint8_t*>(track(d), TimelineTrack_Node, nullptr); },
         "node description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ashdata::LoadedTimelineBytes bytes = written.Load();
        c.damage(bytes.Data());
        std::string error;
        EXPECT_FALSE(CheckTimelineData(bytes.Data(), bytes.Data(), bytes.Size(), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A string that would end only past the data.
    ashdata::LoadedTimelineBytes bytes = written.Load();
    const auto* text = ReadTimelineField<const uint8_t*>(key(bytes.Data()), TimelineKey_Value);
    const size_t cut = size_t(text - bytes.Data()) + 2;
    std::string error;
    EXPECT_FALSE(CheckTimelineData(bytes.Data(), bytes.Data(), cut, &error));
}

TEST(TimelineDataTest, EffectKeysNeedTheirEndMarkAndACameraTrackInsideTheData) {
    const ashdata::WrittenTimelineRecord written = ashdata::WriteEffectKeyRecord(SampleEffectKeys(3));
    ashdata::LoadedTimelineBytes bytes = written.Load();
    uint8_t* record = bytes.Data();
    std::string error;
    EXPECT_TRUE(CheckEffectKeyRecord(record, record, bytes.Size(), &error)) << error;

    // Without its end mark the key array runs to the end of the data.
    {
        ashdata::EffectKeyRecordSpec plain;
        plain.keys.resize(2);
        plain.keys[0].kind = plain.keys[1].kind = 2; // kinds whose data the timeline does not read
        const ashdata::WrittenTimelineRecord unmarked = ashdata::WriteEffectKeyRecord(plain);
        ashdata::LoadedTimelineBytes plainBytes = unmarked.Load();
        uint8_t* plainRecord = plainBytes.Data();
        uint8_t* plainKeys = PointerAt(plainRecord, EffectKeyRecord_Keys);
        const size_t arrayEnd = size_t(plainKeys - plainRecord) + 3 * EffectKey_Size;
        EXPECT_TRUE(CheckEffectKeyRecord(plainRecord, plainRecord, arrayEnd, &error)) << error;
        Write<uint16_t>(plainKeys + 2 * EffectKey_Size, EffectKey_Flags, 0x0002);
        EXPECT_FALSE(CheckEffectKeyRecord(plainRecord, plainRecord, arrayEnd, &error));
        EXPECT_NE(error.find("end mark"), std::string::npos) << error;
    }
    uint8_t* keys = PointerAt(record, EffectKeyRecord_Keys);

    // An animation key whose actor settings lie outside.
    uint8_t* animation = PointerAt(keys, EffectKey_Data);
    uint8_t* settings = PointerAt(animation, EffectKeyData_ActorSettings);
    Write<uint8_t*>(animation, EffectKeyData_ActorSettings, record + bytes.Size() - 8);
    EXPECT_FALSE(CheckEffectKeyRecord(record, record, bytes.Size(), &error));
    EXPECT_NE(error.find("actor settings of key 0"), std::string::npos) << error;
    Write<uint8_t*>(animation, EffectKeyData_ActorSettings, settings);

    // Camera keys past the data.
    uint8_t* track = PointerAt(record, EffectKeyRecord_CameraTrack);
    Write<uint32_t>(track, CameraTrack_KeyCount, 4);
    EXPECT_FALSE(CheckEffectKeyRecord(record, record, bytes.Size(), &error));
    EXPECT_NE(error.find("camera keys"), std::string::npos) << error;

    // A camera track without keys passes: attaching refuses it instead.
    const ashdata::WrittenTimelineRecord empty = ashdata::WriteEffectKeyRecord(SampleEffectKeys(0));
    ashdata::LoadedTimelineBytes emptyBytes = empty.Load();
    EXPECT_TRUE(CheckEffectKeyRecord(emptyBytes.Data(), emptyBytes.Data(), emptyBytes.Size(), &error))
        << error;
}

} // namespace
