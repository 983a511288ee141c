#include "engine/stream/StreamSignalTable.h"

#include "engine/object/InstanceRef.h"
#include "engine/object/ObjectZone.h"
#include "engine/stream/UnitLevelData.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qel {
namespace {

// A unit's signal data in memory as its loaded files leave them: the zone with its "streamsignal" entries,
// the level's signal list and the render settings' links.
struct SignalFixtureUnit {
    struct Opening {
        uint64_t entryId;
        Vector3 position;
        float halfWidth;
        float halfHeight;
        uint32_t flags;
        const char* name;
    };
    struct Joined {
        uint64_t ownEntry;
        uint16_t targetUnit;
        uint64_t targetEntry;
        float blendDistance;
    };

    uint32_t unitId;
    std::unique_ptr<uint64_t[]> zoneStorage;
    std::unique_ptr<ObjectZoneSharedData> shared;
    std::unique_ptr<ObjectZone> zone;
    std::vector<UnitSignalEntry> signals;
    std::vector<UnitLinkSource> links;
    LevelRenderSettings settings{};
    std::vector<std::string> names;

    SignalFixtureUnit(uint32_t id, const std::vector<Opening>& openings, const std::vector<Joined>& joined)
        : unitId(id) {
        ashdata::ZoneSectionBuilder builder(id, "unit");
        if (!openings.empty()) {
            builder.AddBlock("streamsignal");
        }
        for (const Opening& opening : openings) {
            const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                         opening.position.x, opening.position.y, opening.position.z, 1};
            StreamSignalData data{};
            data.flags = opening.flags;
            data.halfWidth = opening.halfWidth;
            data.halfHeight = opening.halfHeight;
            strncpy(data.name, opening.name, sizeof(data.name) - 1);
            builder.AddEntry(transform, 0, 0, std::string(reinterpret_cast<const char*>(&data), sizeof(data)));
        }
        builder.Build();
        zoneStorage.reset(new uint64_t[builder.BuiltSize() / 8 + 1]());
        auto* base = reinterpret_cast<uint8_t*>(zoneStorage.get());
        builder.RelocateInto(base);
        for (uint32_t i = 0; i < openings.size(); ++i) {
            memcpy(base + builder.EntryOffset(i) + ZoneComponentRecord_Key, &openings[i].entryId, 8);
        }
        uint8_t* record = nullptr;
        memcpy(&record, base, sizeof(record));
        shared = std::make_unique<ObjectZoneSharedData>(record);
        zone = std::make_unique<ObjectZone>(shared.get());

        names.reserve(joined.size());
        for (const Joined& j : joined) {
            names.push_back("unit_" + std::to_string(j.targetUnit));
            UnitSignalEntry entry{};
            entry.seed = uint16_t(id);
            entry.flags = UnitSignalFlag_LoadTarget;
            entry.targetUnitId = j.targetUnit;
            WriteReference(entry.placement, id, j.ownEntry);
            entry.targetSeed = j.targetUnit;
            WriteReference(entry.targetPlacement, j.targetUnit, j.targetEntry);
            entry.targetName = names.back().c_str();
            entry.valueA = 7;
            signals.push_back(entry);
            UnitLinkSource link{};
            link.seed = uint16_t(id);
            WriteReference(link.placement, id, j.ownEntry);
            link.neighbourSeed = j.targetUnit;
            WriteReference(link.neighbourPlacement, j.targetUnit, j.targetEntry);
            link.blendDistance = j.blendDistance;
            link.linkByte = 3;
            links.push_back(link);
        }
        settings.links = links.data();
        settings.linkCount = uint32_t(links.size());
    }

    static void WriteReference(uint8_t (&data)[PlacementRefDataSize], uint32_t seed, uint64_t entry) {
        const int32_t marker = int32_t(seed);
        memcpy(data + PlacementRef_Marker, &marker, 4);
        memcpy(data + PlacementRef_FirstID, &entry, 8);
    }

    void AddTo(StreamSignalTable& table) {
        table.AddUnitParts(unitId, zone.get(), signals.data(), uint32_t(signals.size()), &settings);
    }
};

class StreamSignalTableTest : public ::testing::Test {
protected:
    StreamSignalTable table;
};

TEST_F(StreamSignalTableTest, SlotsOfJoinedUnitsNameEachOthersSignals) {
    SignalFixtureUnit a(5, {{0x10, {100, 0, 0, 0}, 50, 25, 0, "door_a"}}, {{0x10, 6, 0x20, 300.0f}});
    SignalFixtureUnit b(6, {{0x20, {0, 400, 0, 0}, 50, 25, 0, "door_b"}}, {{0x20, 5, 0x10, 200.0f}});
    a.AddTo(table);
    b.AddTo(table);

    const StreamUnitLinkList* slotsA = table.FindUnitSlots(5);
    const StreamUnitLinkList* slotsB = table.FindUnitSlots(6);
    ASSERT_NE(slotsA, nullptr);
    ASSERT_NE(slotsB, nullptr);
    ASSERT_EQ(slotsA->count, 1u);
    ASSERT_EQ(slotsB->count, 1u);
    const StreamUnitLink& linkA = slotsA->links[0];
    // The slot's own ID is the ID under which the zone's signal was entered, and its target the partner's.
    EXPECT_EQ(linkA.ownSignalId, StreamSignalID(StreamUnitSeed(5), 0x10));
    EXPECT_EQ(linkA.targetSignalId, slotsB->links[0].ownSignalId);
    EXPECT_EQ(slotsB->links[0].targetSignalId, linkA.ownSignalId);
    EXPECT_EQ(linkA.targetUnitId, 6u);
    EXPECT_STREQ(linkA.targetName, "unit_6");
    EXPECT_EQ(linkA.valueA, 7u);
    EXPECT_FLOAT_EQ(linkA.blendDistance, 300.0f);
    EXPECT_EQ(linkA.linkByte, 3);

    const StreamSignal* signal = table.FindSignal(linkA.ownSignalId);
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->unitId, 5u);
    EXPECT_EQ(signal->slotIndex, 0);
    EXPECT_STREQ(signal->GetName(), "door_a");
    // Corners: T - wX - hZ, T - wX + hZ, T + wX + hZ, T + wX - hZ, with X = (1,0,0), Z = (0,0,1).
    const float expected[4][3] = {{50, 0, -25}, {50, 0, 25}, {150, 0, 25}, {150, 0, -25}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(signal->corners[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(signal->corners[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(signal->corners[i].z, expected[i][2]) << i;
    }
    EXPECT_FLOAT_EQ(signal->boxMin.x, 50);
    EXPECT_FLOAT_EQ(signal->boxMax.z, 25);
    EXPECT_FLOAT_EQ(signal->normal.y, 1);
}

TEST_F(StreamSignalTableTest, SameEntryIDsInTwoUnitsStaySeparateAndRemovalKeepsTheOther) {
    SignalFixtureUnit a(5, {{0x10, {}, 10, 10, 0, "a"}, {0x11, {}, 10, 10, 0, "a2"}}, {{0x10, 6, 0x10, 1}});
    SignalFixtureUnit b(6, {{0x10, {}, 10, 10, 0, "b"}}, {{0x10, 5, 0x10, 1}});
    a.AddTo(table);
    b.AddTo(table);
    const uint64_t idA = StreamSignalID(StreamUnitSeed(5), 0x10);
    const uint64_t idB = StreamSignalID(StreamUnitSeed(6), 0x10);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(table.GetSignalCount(), 3u);
    // A signal no slot names keeps slot index -1.
    EXPECT_EQ(table.FindSignal(StreamSignalID(StreamUnitSeed(5), 0x11))->slotIndex, -1);

    table.RemoveUnit(5);
    EXPECT_EQ(table.FindSignal(idA), nullptr);
    EXPECT_EQ(table.FindUnitSlots(5), nullptr);
    ASSERT_NE(table.FindSignal(idB), nullptr);
    ASSERT_NE(table.FindUnitSlots(6), nullptr);
    EXPECT_EQ(table.FindUnitSlots(6)->count, 1u);
    EXPECT_EQ(table.GetSignalCount(), 1u);
    table.RemoveUnit(5); // nothing left of it: nothing happens
    EXPECT_EQ(table.GetUnitCount(), 1u);
}

TEST_F(StreamSignalTableTest, UnitWithoutSignalDataStillGetsItsSlotList) {
    SignalFixtureUnit a(5, {}, {{0x10, 6, 0x20, 100}});
    a.AddTo(table);
    const StreamUnitLinkList* slots = table.FindUnitSlots(5);
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(slots->count, 1u);
    EXPECT_EQ(table.GetSignalCount(), 0u);

    // And a unit without level data gets an empty list.
    table.AddUnitParts(9, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(table.FindUnitSlots(9), nullptr);
    EXPECT_EQ(table.FindUnitSlots(9)->count, 0u);
}

// Signal records whose data run past their zone section, or whose name does not end inside the data, are
// refused by the zone-record check, so the table never reads them.
TEST(StreamSignalRecordCheckTest, RecordsLeavingTheirSectionAreRefusedWithAMessage) {
    struct Case {
        const char* what;
        int64_t dataShift; // moves the record's data pointer
        bool fillName;     // a name without its terminating zero
        const char* message;
    };
    const Case cases[] = {
        {"well formed", 0, false, nullptr},
        {"data past the section", 1 << 20, false, "a \"streamsignal\" record's signal data leave its section"},
        {"data starting before the section", -(1 << 20), false,
         "a \"streamsignal\" record's signal data leave its section"},
        {"unterminated name", 0, true, "a \"streamsignal\" record's signal name runs past its signal data"},
    };
    for (const Case& c : cases) {
        ashdata::ZoneSectionBuilder builder(5, "unit");
        builder.AddBlock("streamsignal");
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        builder.AddEntry(identity, 0, 0, std::string(c.fillName ? 80 : 24, 'n'));
        builder.Build();
        std::unique_ptr<uint64_t[]> storage(new uint64_t[builder.BuiltSize() / 8 + 1]());
        auto* base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
        uint8_t* entry = base + builder.EntryOffset(0);
        uint8_t* data = nullptr;
        memcpy(&data, entry + ZoneComponentRecord_Descriptor, sizeof(data));
        data += c.dataShift;
        memcpy(entry + ZoneComponentRecord_Descriptor, &data, sizeof(data));
        uint8_t* record = nullptr;
        memcpy(&record, base, sizeof(record));
        std::string error;
        const bool accepted = CheckZoneRecord(record, base, builder.BuiltSize(), &error);
        EXPECT_EQ(accepted, c.message == nullptr) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(error, std::string("zone record 5: ") + c.message) << c.what;
        }
    }
}

TEST(StreamSignalSeedTest, UnitSeedIsTheLocalIDHash) {
    // h = id x 0x9ffaac085635bc91 (the FNV basis for 0), then four times h = h x prime XOR 0xFF.
    for (uint32_t id : {0u, 1u, 0x1234u, 0xFFFFu}) {
        uint64_t h = id != 0 ? id : 0xcbf29ce484222325ull;
        h *= 0x9ffaac085635bc91ull;
        if (h == 0) {
            h = 0xcbf29ce484222325ull;
        }
        for (int i = 0; i < 4; ++i) {
            h = (h * 0x100000001b3ull) ^ 0xFF;
        }
        EXPECT_EQ(StreamUnitSeed(id), h) << id;
    }
}

} // namespace
} // namespace qel
