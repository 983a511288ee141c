#include "engine/instance/timeline/TimelineData.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// A named namespace: the test files of this folder share one unity translation unit.
namespace timeline_birth_test {

using namespace qel;

const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A zone whose "timeline" record's placement record names timeline data and one actor slot laid out in the
// target of a second ("markup") record: data at +0, its tracks at +32, the actor slot at +64, its name at +96.
struct TimelineZone {
    ashdata::ZoneSectionBuilder builder{5, "object"};
    std::unique_ptr<uint64_t[]> storage;
    uint8_t* base = nullptr;
    uint32_t size = 0;
    uint8_t* placement = nullptr;
    uint8_t* data = nullptr;

    TimelineZone() {
        builder.AddBlock("timeline");
        builder.AddEntry(Identity, 0, 0, std::string(40, '\0'));
        builder.AddBlock("markup");
        builder.AddEntry(Identity, 0, 0, std::string(96, '\0') + "actor");
        builder.Build();
        size = builder.BuiltSize();
        storage.reset(new uint64_t[size / 8 + 1]());
        base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
        placement = base + builder.TargetOffset(0);
        data = base + builder.TargetOffset(1);
        Put(placement, TimelinePlacementRecord_Data, data);
        Put(placement, TimelinePlacementRecord_ActorSlots, data + 64);
        Put(placement, TimelinePlacementRecord_ActorSlotCount, uint32_t(1));
        Put(data + 64, TimelineActorSlot_Name, data + 96);
        Put(data, TimelineData_Duration, 4.0f);
        Put(data, TimelineData_Tracks, data + 32);
    }
    const uint8_t* Record() const {
        const uint8_t* record = nullptr;
        std::memcpy(&record, base, sizeof(record));
        return record;
    }
    template <class T> static void Put(uint8_t* at, uint32_t offset, T value) {
        std::memcpy(at + offset, &value, sizeof(T));
    }
};

class TimelineBirthTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetZoneTimelineRecordCheck(&CheckTimelinePlacementRecord);
        ObjectZoneManager::Reset();
    }
    void TearDown() override {
        SetZoneTimelineRecordCheck(nullptr);
        ObjectZoneManager::Reset();
    }
};

TEST_F(TimelineBirthTest, AZoneWhoseTimelineRecordIsDamagedIsRefusedWithAClearMessage) {
    {
        TimelineZone zone;
        std::string error;
        EXPECT_TRUE(CheckZoneRecord(zone.Record(), zone.base, zone.size, &error)) << error;
    }
    struct Damage {
        const char* message;
        std::function<void(TimelineZone&)> apply;
    };
    const Damage cases[] = {
        {"Timeline data: 1000 tracks run past the data",
         [](TimelineZone& z) { TimelineZone::Put(z.data, TimelineData_TrackCount, uint32_t(1000)); }},
        {"Timeline data: the record runs past its data",
         [](TimelineZone& z) { TimelineZone::Put(z.placement, TimelinePlacementRecord_Data, z.base + z.size - 8); }},
        {"Timeline placement: 4000 actor slots run past the data",
         [](TimelineZone& z) { TimelineZone::Put(z.placement, TimelinePlacementRecord_ActorSlotCount, uint32_t(4000)); }},
        {"Timeline placement: the name of actor slot 0 runs past the data",
         [](TimelineZone& z) { TimelineZone::Put(z.data + 64, TimelineActorSlot_Name, z.base + z.size); }},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.message);
        ash::testing::FatalErrorRecorder recorder;
        TimelineZone zone;
        damage.apply(zone);
        std::string error;
        EXPECT_FALSE(CheckZoneRecord(zone.Record(), zone.base, zone.size, &error));
        EXPECT_EQ(error, std::string("zone record 5: a \"timeline\" record's data are damaged: ") + damage.message);
        // The zone manager refuses the zone with the message: no zone, so no timeline is born from it.
        EXPECT_FALSE(ObjectZoneManager::Get()->OnZoneDataLoaded(zone.Record(), zone.base, zone.size));
        EXPECT_EQ(ObjectZoneManager::Get()->FindZone(5), nullptr);
        ASSERT_EQ(recorder.Dialogs().size(), 1u);
        EXPECT_NE(recorder.Dialogs()[0].message.find(damage.message), std::string::npos);
    }
}

} // namespace timeline_birth_test
