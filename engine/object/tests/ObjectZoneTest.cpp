#include "engine/object/ObjectZone.h"

#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZoneManager.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace qel {
namespace {

// A zone section built by ashdata and laid out in memory as the loader leaves it (pointers relocated).
struct BuiltZone {
    ashdata::ZoneSectionBuilder builder;
    std::unique_ptr<uint64_t[]> storage;
    uint8_t* base = nullptr;
    uint32_t size = 0;

    BuiltZone(uint32_t id, const char* kind) : builder(id, kind) {}
    void Build() {
        builder.Build();
        size = builder.BuiltSize();
        storage.reset(new uint64_t[size / 8 + 1]());
        base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
    }
    uint8_t* Record() const {
        uint8_t* record = nullptr;
        memcpy(&record, base, sizeof(record));
        return record;
    }
    template <class T> void Put(uint8_t* at, uint32_t offset, T value) {
        memcpy(at + offset, &value, sizeof(T));
    }
};

const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A prop with two "objectref" records (zones 7 and 8, the second excluded), lists of several kinds added
// out of hash order, two "drawable" type-data entries and one stream layer.
void FillProp(BuiltZone& zone) {
    ashdata::ZoneSectionBuilder& b = zone.builder;
    b.SetName("crate");
    b.AddTag(0x1234);
    b.AddTag(0x5678);
    b.SetObjectFlags(0x20000);
    b.AddTypeData("drawable", std::string(8, '\1'));
    b.AddTypeData("drawable", std::string(8, '\2'));
    for (const char* kind : {"unit", "objectref", "fx", "checkpoint", "animated", "flammable"}) {
        b.AddBlock(kind);
        std::string target(80, '\0');
        if (std::string(kind) == "objectref") {
            uint32_t zoneId = 7;
            memcpy(target.data() + ObjectRefDescriptor_ZoneId, &zoneId, 4);
            b.AddEntry(Identity, 0, 0, target);
            zoneId = 8;
            const uint32_t excluded = 1;
            memcpy(target.data() + ObjectRefDescriptor_ZoneId, &zoneId, 4);
            memcpy(target.data() + ObjectRefDescriptor_Excluded, &excluded, 4);
        }
        b.AddEntry(Identity, 0, 0, target);
        b.AddComponentCount(kind, std::string(kind) == "objectref" ? 2 : 1);
    }
    b.AddStreamLayer("inside");
    b.AddStreamLayer("StreamLayers\\roof.bin");
    zone.Build();
}

TEST(ObjectZoneTest, AccessorsReadTheRecordTypeDataInStoredOrderListsAndCountsByBinarySearch) {
    ObjectZoneManager::Reset();
    BuiltZone built(3, "object");
    FillProp(built);
    ASSERT_TRUE(ObjectZoneManager::Get()->OnZoneDataLoaded(built.Record(), built.base, built.size));
    ObjectZone* zone = ObjectZoneManager::Get()->FindZone(3);
    ASSERT_NE(zone, nullptr);
    EXPECT_STREQ(zone->GetName(), "crate");
    const void* drawable = zone->FindTypeData(HashTypeName("drawable"));
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(*static_cast<const uint8_t*>(drawable), 1) << "the first entry of a hash wins";
    EXPECT_EQ(zone->FindTypeData(HashTypeName("cell")), nullptr);
    for (const char* kind : {"unit", "objectref", "fx", "checkpoint", "animated", "flammable"}) {
        const ZoneComponentList* list = zone->FindComponentData(HashTypeName(kind));
        ASSERT_NE(list, nullptr) << kind;
        EXPECT_EQ(list->typeHash, HashTypeName(kind));
        EXPECT_EQ(zone->GetComponentCount(HashTypeName(kind)), std::string(kind) == "objectref" ? 2 : 1)
            << kind;
    }
    EXPECT_EQ(zone->FindComponentData(HashTypeName("meshref")), nullptr);
    EXPECT_EQ(zone->GetComponentCount(HashTypeName("meshref")), 0);
    uint32_t count = 0;
    EXPECT_NE(zone->GetSharedData()->GetComponentTable().Find(HashTypeName("objectref"), &count), nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(zone->HasTag(0x5678));
    EXPECT_FALSE(zone->HasTag(0x9999));
    EXPECT_EQ(*ObjectZone::GetObjectFlags(zone), 0x20000u);
    EXPECT_TRUE(ObjectZoneManager::HasPendingObjectRefs(zone));

    // Stream layers: the folder and the extension are added only when the name lacks them.
    ObjectZoneSharedData* shared = zone->GetSharedData();
    ASSERT_EQ(shared->GetStreamLayerCount(), 2u);
    EXPECT_EQ(shared->GetStreamLayerPath(0), "data\\StreamLayers\\inside.drm");
    EXPECT_EQ(shared->GetStreamLayerPath(1), "data\\StreamLayers\\roof.bin");
    EXPECT_EQ(shared->GetStreamLayerInfo(2), nullptr);

    // The debug link rotates through five buffers.
    const char* first = zone->GetDebugLink();
    EXPECT_STREQ(first, "$<Link Caption=\"crate\" Category=\"rir\" DATID=\"zdb://zone:crate/PROPERTIES\"/>$");
    std::vector<const char*> links{first};
    for (int i = 0; i < 5; ++i) {
        links.push_back(zone->GetDebugLink());
    }
    EXPECT_NE(links[1], first);
    EXPECT_EQ(links[5], first);

    ObjectZoneManager::Get()->OnZoneSectionUnloaded(3);
    EXPECT_EQ(ObjectZoneManager::Get()->FindZone(3), nullptr);
    ObjectZoneManager::Reset();
}

TEST(ObjectZoneTest, ReferencesNeedALoadedZoneAndSearchThePlacementOverridesFirst) {
    ObjectZoneManager::Reset();
    BuiltZone built(3, "object");
    FillProp(built);
    ASSERT_TRUE(ObjectZoneManager::Get()->OnZoneDataLoaded(built.Record(), built.base, built.size));
    EXPECT_EQ(ObjectZoneRef::Create(0), nullptr);
    EXPECT_EQ(ObjectZoneRef::Create(3), nullptr) << "the zone's file has not completed";
    ObjectZoneManager::Get()->OnZoneFileLoaded(3);
    std::unique_ptr<ObjectZoneRef> plain(ObjectZoneRef::Create(3));
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetName(), "crate");

    std::vector<uint64_t> overrideRecord(16, 0);
    auto* over = reinterpret_cast<uint8_t*>(overrideRecord.data());
    const char* name = "crate_red";
    uint8_t overrideData = 9;
    std::vector<uint64_t> entries(2, 0);
    const uint32_t drawable = HashTypeName("drawable");
    memcpy(entries.data(), &drawable, 4);
    const void* dataPointer = &overrideData;
    memcpy(&entries[1], &dataPointer, 8);
    const void* entriesPointer = entries.data();
    memcpy(over + PlacementOverride_Name, &name, 8);
    const uint32_t zoneId = 3;
    const uint32_t one = 1;
    memcpy(over + PlacementOverride_ZoneId, &zoneId, 4);
    memcpy(over + PlacementOverride_TypeDataCount, &one, 4);
    memcpy(over + PlacementOverride_TypeData, &entriesPointer, 8);
    std::unique_ptr<ObjectZoneRef> placed(ObjectZoneRef::CreateForPlacement(over, nullptr));
    ASSERT_NE(placed, nullptr);
    EXPECT_STREQ(placed->GetName(), "crate_red");
    EXPECT_EQ(placed->FindTypeData(drawable), &overrideData);
    EXPECT_NE(placed->FindTypeData(HashTypeName("fx")), &overrideData);
    const uint32_t unknown = 44;
    memcpy(over + PlacementOverride_ZoneId, &unknown, 4);
    EXPECT_EQ(ObjectZoneRef::CreateForPlacement(over, nullptr), nullptr);
    ObjectZoneManager::Reset();
}

TEST(ObjectZoneTest, RecordsWhoseCountsOrPointersLeaveTheSectionAreRefusedWithAMessage) {
    struct Damage {
        const char* what;
        std::function<void(BuiltZone&, uint8_t* record)> apply;
    };
    const std::vector<Damage> cases = {
        {"tag count", [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_TagCount, uint32_t(0x40000000)); }},
        {"type-data count",
         [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_TypeDataCount, uint32_t(1000)); }},
        {"component lists",
         [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_ComponentListCount, uint32_t(0x10000000)); }},
        {"component counts",
         [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_ComponentCountCount, uint32_t(999)); }},
        {"object data",
         [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_ObjectData, z.base + z.size - 8); }},
        {"name", [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_Name, z.base - 64); }},
        {"objectref descriptor",
         [](BuiltZone&, uint8_t* r) {
             uint8_t* lists = nullptr;
             memcpy(&lists, r + ZoneRecord_ComponentLists, 8);
             // The lists are sorted: find the objectref row and push its first descriptor out of the section.
             for (int i = 0; i < 6; ++i) {
                 uint32_t hash = 0;
                 memcpy(&hash, lists + 16 * i, 4);
                 if (hash == HashTypeName("objectref")) {
                     uint8_t* records = nullptr;
                     memcpy(&records, lists + 16 * i + 8, 8);
                     const uintptr_t wild = 0x10;
                     memcpy(records + ZoneComponentRecord_Descriptor, &wild, 8);
                 }
             }
         }},
        {"stream layers",
         [](BuiltZone& z, uint8_t* r) {
             uint8_t* list = nullptr;
             memcpy(&list, r + ZoneRecord_StreamLayers, 8);
             z.Put(list, 0, uint32_t(0x00FFFFFF));
         }},
    };
    for (const Damage& damage : cases) {
        ash::testing::FatalErrorRecorder recorder;
        ObjectZoneManager::Reset();
        BuiltZone built(3, "object");
        FillProp(built);
        std::string error;
        EXPECT_TRUE(CheckZoneRecord(built.Record(), built.base, built.size, &error)) << error;
        damage.apply(built, built.Record());
        EXPECT_FALSE(CheckZoneRecord(built.Record(), built.base, built.size, &error)) << damage.what;
        EXPECT_FALSE(ObjectZoneManager::Get()->OnZoneDataLoaded(built.Record(), built.base, built.size));
        EXPECT_EQ(ObjectZoneManager::Get()->FindZone(3), nullptr) << damage.what;
        ASSERT_EQ(recorder.Dialogs().size(), 1u) << damage.what;
        EXPECT_NE(recorder.Dialogs()[0].message.find("zone record 3"), std::string::npos) << damage.what;
    }
    ObjectZoneManager::Reset();
}

} // namespace
} // namespace qel
