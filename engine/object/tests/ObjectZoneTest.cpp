#include "engine/object/ObjectZone.h"

#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/files/resolve/tests/ResolveWorld.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZoneManager.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/DrmBuilder.h"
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
    b.AddTypeData("drawable", std::string(1, '\1') + std::string(15, '\0'));
    b.AddTypeData("drawable", std::string(1, '\2') + std::string(15, '\0'));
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
    b.AddBlock("meshref");
    std::string mesh(MeshRefDescriptor_Size, '\0');
    const int32_t model = 4;
    memcpy(mesh.data() + MeshRefDescriptor_ModelId, &model, 4);
    b.AddEntry(Identity, 0, 0, mesh);
    b.AddBone(0, 0, 0, -1);
    b.MapBoneId(7, 0);
    b.MapBlendShapeId(3, 0);
    b.AddMirrorRange(0, 0, 1);
    b.AddListedBoneId(7);
    b.SetSkeletonU16List({1});
    b.SetSkeletonByteTable("t");
    b.SetBoneArrays(1, "a", "b");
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
    EXPECT_NE(zone->FindComponentData(HashTypeName("meshref")), nullptr);
    EXPECT_EQ(zone->FindComponentData(HashTypeName("cell")), nullptr);
    EXPECT_EQ(zone->GetComponentCount(HashTypeName("meshref")), 0) << "no count entry";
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
    const std::string root = GetDataRootPath();
    EXPECT_EQ(shared->GetStreamLayerPath(0), root + "StreamLayers\\inside.drm");
    EXPECT_EQ(shared->GetStreamLayerPath(1), root + "StreamLayers\\roof.bin");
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

// A zone filed with the manager and marked loaded.
ObjectZone* FileZone(BuiltZone& built) {
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    EXPECT_TRUE(manager->OnZoneDataLoaded(built.Record(), built.base, built.size));
    const uint32_t id = *reinterpret_cast<const uint32_t*>(built.Record());
    manager->OnZoneFileLoaded(id);
    return manager->FindLoadedZone(id);
}

TEST(ObjectZoneTest, SkeletonAccessorsReadItsTablesAndItsSortedIdMaps) {
    ObjectZoneManager::Reset();
    BuiltZone built(4, "object");
    ashdata::ZoneSectionBuilder& b = built.builder;
    b.AddBone(1, 2, 3, -1);
    b.AddBone(4, 5, 6, 0);
    b.AddBone(7, 8, 9, 1);
    // Bone ids out of order, 7 twice: the map keeps one 7, with the later entry's index.
    b.MapBoneId(7, 2);
    b.MapBoneId(5, 1);
    b.MapBoneId(7, 0);
    b.MapBlendShapeId(30, 4);
    b.MapBlendShapeId(10, 2);
    b.AddMirrorRange(1, 5, 2);
    b.AddMirrorRange(10, 250, 10);
    b.AddListedBoneId(40);
    b.AddListedBoneId(41);
    b.SetSkeletonSlot(0, 11);
    b.SetSkeletonSlot(255, 0xBEEF);
    b.SetSkeletonU16List({3, 4, 5});
    b.SetSkeletonByteTable("abc");
    b.SetBoneArrays(3, "xyz", "uvw");
    built.Build();
    ObjectZone* zone = FileZone(built);
    ASSERT_NE(zone, nullptr);

    EXPECT_EQ(zone->GetBoneCount(), 3u);
    EXPECT_EQ(zone->GetBoneArrayCount(), 3u);
    const uint8_t* bones = zone->GetSkeletonData();
    float translation[3];
    int32_t parent = 0;
    memcpy(translation, bones + 2 * ZoneSkeleton_BoneRecordSize, sizeof(translation));
    memcpy(&parent, bones + 2 * ZoneSkeleton_BoneRecordSize + 16, 4);
    EXPECT_EQ(translation[2], 9.0f);
    EXPECT_EQ(parent, 1);

    // Entries by position; ids through the sorted maps.
    EXPECT_EQ(zone->GetBoneID(0), 7u);
    EXPECT_EQ(zone->GetBoneID(1), 5u);
    EXPECT_EQ(zone->GetBoneID(3), 0u) << "beyond the entries";
    EXPECT_EQ(zone->FindBoneIndexByID(7), 0u) << "the later entry of a repeated id wins";
    EXPECT_EQ(zone->FindBoneIndexByID(5), 1u);
    EXPECT_EQ(zone->FindBoneIndexByID(6), 0u);
    EXPECT_EQ(zone->GetSharedData()->GetBoneIdMap().size(), 2u);
    uint16_t index = 0;
    EXPECT_TRUE(zone->TryFindBoneIndex(5, &index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(zone->TryFindBoneIndex(6, &index));
    EXPECT_EQ(index, 0xFFFFu);
    EXPECT_EQ(zone->GetBlendShapeID(0), 30u);
    EXPECT_EQ(zone->GetBlendShapeID(1), 10u);
    EXPECT_EQ(zone->FindBlendShapeIndexByID(10), 2u);
    EXPECT_EQ(zone->FindBlendShapeIndexByID(30), 4u);
    EXPECT_EQ(zone->FindBlendShapeIndexByID(20), 0xFFFFu);

    // Mirror ranges in order, either side, results modulo 256; other bones mirror to themselves.
    const std::vector<std::pair<uint8_t, uint8_t>> mirrors = {
        {1, 5}, {2, 6}, {5, 1}, {6, 2}, {3, 3}, {0, 0}, {15, 255}, {16, 0}, {250, 10}, {255, 15}, {9, 9}};
    for (const auto& [bone, mirrored] : mirrors) {
        EXPECT_EQ(zone->GetMirrorBone(bone), mirrored) << int(bone);
    }
    uint32_t count = 0;
    EXPECT_NE(zone->GetMirrorRanges(&count), nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(zone->HasListedBoneID(41));
    EXPECT_FALSE(zone->HasListedBoneID(42));
    EXPECT_EQ(zone->GetSkeletonSlot(0), 11u);
    EXPECT_EQ(zone->GetSkeletonSlot(255), 0xBEEFu);
    EXPECT_EQ(zone->GetSkeletonSlot(1), 0u);
    const uint16_t* list = nullptr;
    zone->GetSkeletonU16List(&list, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(list[2], 5u);
    const uint8_t* table = nullptr;
    zone->GetSkeletonByteTable(&table, &count);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(table), count), "abc");
    zone->GetBoneData(&table, &count);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(table), count), "xyz");
    zone->GetBoneData2(&table, &count);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(table), count), "uvw");

    // Exactly one blend-shape entry answers 0 for its id.
    BuiltZone single(5, "object");
    single.builder.MapBlendShapeId(30, 4);
    single.Build();
    ObjectZone* one = FileZone(single);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetBlendShapeID(0), 0u);
    EXPECT_EQ(one->FindBlendShapeIndexByID(30), 4u);

    // Without a skeleton: one default bone at the origin without a parent, no tables.
    BuiltZone bare(6, "object");
    bare.Build();
    ObjectZone* none = FileZone(bare);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetBoneCount(), 1u);
    EXPECT_EQ(none->GetBoneArrayCount(), 1u);
    ASSERT_NE(none->GetSkeletonData(), nullptr);
    memcpy(&parent, none->GetSkeletonData() + 16, 4);
    EXPECT_EQ(parent, -1);
    EXPECT_EQ(none->GetBoneID(0), 0u);
    EXPECT_EQ(none->FindBoneIndexByID(7), 0u);
    EXPECT_FALSE(none->TryFindBoneIndex(7, &index));
    EXPECT_EQ(none->FindBlendShapeIndexByID(30), 0xFFFFu);
    EXPECT_EQ(none->GetMirrorBone(9), 9u);
    EXPECT_EQ(none->GetMirrorRanges(), nullptr);
    EXPECT_FALSE(none->HasListedBoneID(0));
    EXPECT_EQ(none->GetSkeletonSlot(3), 0u);
    none->GetSkeletonByteTable(&table, &count);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(count, 0u);
    ObjectZoneManager::Reset();
}

// Render models 5 and 7 are loaded; 6 is not.
bool TestModelBounds(int32_t model, ZoneBounds* box) {
    if (model == 5) {
        *box = ZoneBounds{{-1, -2, -3, 0}, {1, 2, 3, 1}};
        return true;
    }
    if (model == 7) {
        *box = ZoneBounds{{0, 0, 0, 1}, {10, 0, 0, 1}};
        return true;
    }
    return false;
}

// An object zone with "objectref" records for the zones in refs and "meshref" records for the models.
void FillBoundsZone(BuiltZone& zone, const std::vector<uint32_t>& refs, const std::vector<int32_t>& models,
                    uint8_t drawableFlags) {
    ashdata::ZoneSectionBuilder& b = zone.builder;
    if (drawableFlags != 0) {
        b.AddTypeData("drawable", std::string(1, char(drawableFlags)) + std::string(15, '\0'));
    }
    if (!refs.empty()) {
        b.AddBlock("objectref");
        for (uint32_t ref : refs) {
            std::string target(80, '\0');
            memcpy(target.data() + ObjectRefDescriptor_ZoneId, &ref, 4);
            const uint32_t excluded = 1; // excluded from dependency loading, not from the bounds
            memcpy(target.data() + ObjectRefDescriptor_Excluded, &excluded, 4);
            b.AddEntry(Identity, 0, 0, target);
        }
    }
    if (!models.empty()) {
        b.AddBlock("meshref");
        for (int32_t model : models) {
            std::string target(MeshRefDescriptor_Size, '\0');
            memcpy(target.data() + MeshRefDescriptor_ModelId, &model, 4);
            b.AddEntry(Identity, 0, 0, target);
        }
    }
    zone.Build();
}

TEST(ObjectZoneTest, BoundsJoinTheLoadedReferencedZonesAndModels) {
    ObjectZoneManager::Reset();
    ObjectZone::SetModelBoundsQuery(&TestModelBounds);
    // Zone 1 names itself, zone 2 (which names zone 1 back) and zone 9 (not loaded); its models are 5, none
    // and 6 (not loaded). Zone 2 has model 7.
    BuiltZone top(1, "object");
    FillBoundsZone(top, {1, 2, 9}, {5, -1, 6}, 0);
    BuiltZone middle(2, "object");
    FillBoundsZone(middle, {1}, {7}, 0);
    ObjectZone* zone = FileZone(top);
    ASSERT_NE(zone, nullptr);
    ZoneBounds box;
    zone->GetBounds(&box);
    EXPECT_EQ(std::vector<float>(box.min, box.min + 4), (std::vector<float>{-1, -2, -3, 0}));
    EXPECT_EQ(std::vector<float>(box.max, box.max + 4), (std::vector<float>{1, 2, 3, 1}));
    ASSERT_NE(FileZone(middle), nullptr);
    zone->GetBounds(&box);
    EXPECT_EQ(std::vector<float>(box.min, box.min + 4), (std::vector<float>{-1, -2, -3, 0}));
    EXPECT_EQ(std::vector<float>(box.max, box.max + 4), (std::vector<float>{10, 2, 3, 1}));
    ObjectZoneManager::Get()->FindLoadedZone(2)->GetBounds(&box);
    EXPECT_EQ(std::vector<float>(box.max, box.max + 4), (std::vector<float>{10, 2, 3, 1}));

    // "drawable" data with bit 0 or bit 1 of the first byte set give the empty box; other bits do not.
    for (uint8_t flags : {uint8_t(1), uint8_t(2), uint8_t(4)}) {
        ObjectZoneManager::Reset();
        BuiltZone hidden(1, "object");
        FillBoundsZone(hidden, {}, {5}, flags);
        ObjectZone* drawn = FileZone(hidden);
        ASSERT_NE(drawn, nullptr);
        drawn->GetBounds(&box);
        EXPECT_EQ(box.min[0], flags == 4 ? -1.0f : 1.0f) << int(flags);
        EXPECT_EQ(box.max[0], flags == 4 ? 1.0f : 0.0f) << int(flags);
    }
    ObjectZone::SetModelBoundsQuery(nullptr);
    ObjectZoneManager::Reset();
}

struct LayerCallback : IObjectZoneStreamLayerLoadCallback {
    void OnStreamLayerLoaded(uint32_t zoneId, ObjectZoneSharedData* shared, uint32_t layer) override {
        calls.push_back({zoneId, layer});
        EXPECT_NE(shared, nullptr);
    }
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};

// A stream layer file: its primary section holds {+8 list count, +16 lists} with one "checkpoint" list of
// one record keyed 0x55; listCount claims more lists than the section has when it is above 1.
ashdata::DrmBuilder LayerFile(uint32_t listCount) {
    std::string data(24 + 16 + ZoneComponentRecord_Size, '\0');
    memcpy(data.data() + StreamLayerData_ComponentListCount, &listCount, 4);
    const uint32_t hash = HashTypeName("checkpoint");
    const uint32_t one = 1;
    const uint64_t key = 0x55;
    memcpy(data.data() + 24, &hash, 4);
    memcpy(data.data() + 28, &one, 4);
    memcpy(data.data() + 40 + ZoneComponentRecord_Key, &key, 8);
    ashdata::SectionPayloadBuilder payload(data);
    payload.AddLocalPointer(StreamLayerData_ComponentLists, 24);
    payload.AddLocalPointer(24 + 8, 40);
    ashdata::DrmBuilder drm;
    drm.AddSection(resolvetest::MemoryTypeA, 50 + listCount, payload);
    drm.SetPrimarySection(0);
    return drm;
}

TEST(ObjectZoneTest, StreamLayersLoadOnRequestAndDamagedLayerDataAreRefused) {
    ash::testing::FatalErrorRecorder recorder;
    resolvetest::ResolveWorld world;
    ObjectZoneManager::Reset();
    InstallObjectResolveHooks();
    const char* list = "0,1\r\n1,lamp\r\n";
    ASSERT_TRUE(ObjectZoneManager::Get()->SetZoneListText(list, strlen(list), "test"));
    ashdata::ZoneSectionBuilder lamp(1, "object");
    lamp.SetName("lamp");
    lamp.AddStreamLayer("good");
    lamp.AddStreamLayer("streamlayers\\bad");
    ashdata::DrmBuilder lampFile;
    lampFile.AddSection(SectionType_Zone, 1, lamp.Build());
    world.Add("lamp", lampFile);
    world.Add("StreamLayers\\good", LayerFile(1));
    world.Add("StreamLayers\\bad", LayerFile(1000));
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    ASSERT_TRUE(manager->RequestZone(1, false, nullptr, 3));
    manager->ProcessRequests(false);
    world.Pump();
    ObjectZone* zone = manager->FindLoadedZone(1);
    ASSERT_NE(zone, nullptr);
    ObjectZoneSharedData* shared = zone->GetSharedData();

    LayerCallback first;
    ASSERT_TRUE(shared->LoadStreamLayer(0, &first));
    EXPECT_TRUE(first.calls.empty()) << "called when the layer has loaded";
    EXPECT_EQ(shared->GetLayerComponentTable(0).FindEntry(HashTypeName("checkpoint")), nullptr);
    world.Pump();
    EXPECT_EQ(first.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
    EXPECT_NE(shared->GetStreamLayerData(0), nullptr);
    EXPECT_NE(shared->GetLayerComponentTable(0).FindRecordByKey(HashTypeName("checkpoint"), 0x55), nullptr);
    LayerCallback again;
    ASSERT_TRUE(shared->LoadStreamLayer(0, &again));
    EXPECT_EQ(again.calls.size(), 1u) << "a loaded layer answers at once";

    // The damaged layer is reported and not stored; its callback waits.
    LayerCallback damaged;
    ASSERT_TRUE(shared->LoadStreamLayer(1, &damaged));
    world.Pump();
    EXPECT_TRUE(damaged.calls.empty());
    EXPECT_EQ(shared->GetStreamLayerData(1), nullptr);
    EXPECT_EQ(shared->GetLayerComponentTable(1).FindEntry(HashTypeName("checkpoint")), nullptr);
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("stream layer"), std::string::npos);
    EXPECT_FALSE(shared->LoadStreamLayer(2, nullptr)) << "no such layer";

    // The layer references go back by path; then the zone.
    for (const auto& [name, references] : {std::pair<const char*, int>{"StreamLayers\\good", 2},
                                           std::pair<const char*, int>{"StreamLayers\\bad", 1}}) {
        ResolveEntry* entry = ResolveEntry::Find(resolvetest::ResolveWorld::Path(name).c_str());
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(ResolveEntry::GetRefCount(entry), references) << name;
        for (int i = 0; i < references; ++i) {
            ResolveEntry* holder = entry;
            ResolveEntry::Release(&holder);
        }
    }
    manager->ReleaseZone(1, false, nullptr);
    manager->ProcessRequests(false);
    world.Pump();
    EXPECT_EQ(manager->FindZone(1), nullptr);
    ObjectZoneManager::Reset();
}

TEST(ObjectZoneTest, ALayerReleasedBeforeItArrivesStopsItsWaiterAndTheLastReleaseForgetsItsData) {
    resolvetest::ResolveWorld world;
    ObjectZoneManager::Reset();
    InstallObjectResolveHooks();
    const char* list = "0,1\r\n1,lamp\r\n";
    ASSERT_TRUE(ObjectZoneManager::Get()->SetZoneListText(list, strlen(list), "test"));
    ashdata::ZoneSectionBuilder lamp(1, "object");
    lamp.AddStreamLayer("shade");
    ashdata::DrmBuilder lampFile;
    lampFile.AddSection(SectionType_Zone, 1, lamp.Build());
    world.Add("lamp", lampFile);
    // The layer places one object of zone 7.
    ashdata::ZoneLayerBuilder shade;
    shade.AddObjectRef(7, 0x55);
    ashdata::DrmBuilder shadeFile;
    shadeFile.AddSection(resolvetest::MemoryTypeA, 60, shade.Build());
    shadeFile.SetPrimarySection(0);
    world.Add("StreamLayers\\shade", shadeFile);
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    ASSERT_TRUE(manager->RequestZone(1, false, nullptr, 3));
    manager->ProcessRequests(false);
    world.Pump();
    ObjectZoneSharedData* shared = manager->FindLoadedZone(1)->GetSharedData();

    LayerCallback first;
    LayerCallback second;
    ASSERT_TRUE(shared->LoadStreamLayer(0, &first));
    ASSERT_TRUE(shared->LoadStreamLayer(0, &second));
    shared->ReleaseLayerResource(0, &first);
    world.Pump();
    EXPECT_TRUE(first.calls.empty()) << "a released waiter is not called";
    EXPECT_EQ(second.calls.size(), 1u);
    uint32_t count = 0;
    const uint8_t* records = shared->GetLayerComponentTable(0).Find(HashTypeName("objectref"), &count);
    ASSERT_EQ(count, 1u);
    const uint8_t* descriptor = nullptr;
    memcpy(&descriptor, records + ZoneComponentRecord_Descriptor, sizeof(descriptor));
    uint32_t zoneId = 0;
    memcpy(&zoneId, descriptor + ObjectRefDescriptor_ZoneId, 4);
    EXPECT_EQ(zoneId, 7u);

    shared->ReleaseLayerResource(0, &second);
    EXPECT_EQ(shared->GetStreamLayerData(0), nullptr) << "the last reference takes the data along";
    EXPECT_EQ(ResolveEntry::Find(resolvetest::ResolveWorld::Path("StreamLayers\\shade").c_str()), nullptr);
    manager->ReleaseZone(1, false, nullptr);
    manager->ProcessRequests(false);
    world.Pump();
    ObjectZoneManager::Reset();
}

uint8_t* Skeleton(uint8_t* record) {
    uint8_t* skeleton = nullptr;
    memcpy(&skeleton, record + ZoneRecord_Skeleton, 8);
    return skeleton;
}

uint8_t* Hierarchy(uint8_t* record) {
    uint8_t* hierarchy = nullptr;
    memcpy(&hierarchy, Skeleton(record) + ZoneSkeleton_Hierarchy, 8);
    return hierarchy;
}

// Points the first record of the component list of that kind at another descriptor.
void MoveDescriptor(BuiltZone& zone, uint8_t* record, const char* kind, uintptr_t descriptor) {
    uint8_t* lists = nullptr;
    memcpy(&lists, record + ZoneRecord_ComponentLists, 8);
    uint32_t count = 0;
    memcpy(&count, record + ZoneRecord_ComponentListCount, 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t hash = 0;
        memcpy(&hash, lists + 16 * i, 4);
        if (hash == HashTypeName(kind)) {
            uint8_t* records = nullptr;
            memcpy(&records, lists + 16 * i + 8, 8);
            zone.Put(records, ZoneComponentRecord_Descriptor, descriptor);
        }
    }
}

// The descriptor of the first "meshref" record.
uint8_t* FirstMeshRefDescriptor(uint8_t* record) {
    uint8_t* lists = nullptr;
    memcpy(&lists, record + ZoneRecord_ComponentLists, 8);
    uint32_t count = 0;
    memcpy(&count, record + ZoneRecord_ComponentListCount, 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t hash = 0;
        memcpy(&hash, lists + 16 * i, 4);
        if (hash == HashTypeName("meshref")) {
            uint8_t* records = nullptr;
            memcpy(&records, lists + 16 * i + 8, 8);
            uint8_t* descriptor = nullptr;
            memcpy(&descriptor, records + ZoneComponentRecord_Descriptor, 8);
            return descriptor;
        }
    }
    return nullptr;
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
        // One list's record count runs past the section: reading its records would leave it.
        {"component list record count",
         [](BuiltZone& z, uint8_t* r) {
             uint8_t* lists = nullptr;
             memcpy(&lists, r + ZoneRecord_ComponentLists, 8);
             z.Put(lists, 4, uint32_t(0x00100000));
         }},
        {"component counts",
         [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_ComponentCountCount, uint32_t(999)); }},
        {"object data",
         [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_ObjectData, z.base + z.size - 8); }},
        {"name", [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_Name, z.base - 64); }},
        {"objectref descriptor", [](BuiltZone& z, uint8_t* r) { MoveDescriptor(z, r, "objectref", 0x10); }},
        // A "meshref" descriptor needs its whole design data: 16 bytes before the section's end are short.
        {"meshref descriptor",
         [](BuiltZone& z, uint8_t* r) { MoveDescriptor(z, r, "meshref", uintptr_t(z.base + z.size - 16)); }},
        // The tables of a "meshref" descriptor: its material overrides, constants, glow record and name.
        {"meshref override count",
         [](BuiltZone& z, uint8_t* r) {
             uint8_t* descriptor = FirstMeshRefDescriptor(r);
             z.Put(descriptor, MeshRefDescriptor_Overrides, descriptor);
             z.Put(descriptor, MeshRefDescriptor_OverrideCount, uint32_t(0x08000000));
         }},
        {"meshref constants",
         [](BuiltZone& z, uint8_t* r) {
             z.Put(FirstMeshRefDescriptor(r), MeshRefDescriptor_Constants, z.base + z.size - 64);
         }},
        {"meshref glow",
         [](BuiltZone& z, uint8_t* r) {
             z.Put(FirstMeshRefDescriptor(r), MeshRefDescriptor_Glow, z.base + z.size);
         }},
        {"meshref name",
         [](BuiltZone& z, uint8_t* r) {
             z.Put(FirstMeshRefDescriptor(r), MeshRefDescriptor_Name, z.base - 8);
         }},
        // The object data must hold the second flags word at +0x40: 0x40 bytes before the end are short.
        {"object data short",
         [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_ObjectData, z.base + z.size - 0x40); }},
        {"drawable type data",
         [](BuiltZone& z, uint8_t* r) {
             uint8_t* entries = nullptr;
             memcpy(&entries, r + ZoneRecord_TypeData, 8);
             z.Put(entries, 8, z.base + z.size);
         }},
        {"skeleton short",
         [](BuiltZone& z, uint8_t* r) { z.Put(r, ZoneRecord_Skeleton, z.base + z.size - 0x80); }},
        {"bone hierarchy count",
         [](BuiltZone& z, uint8_t* r) { z.Put(Hierarchy(r), 0, uint32_t(0x01000000)); }},
        {"bone-id count",
         [](BuiltZone& z, uint8_t* r) { z.Put(Skeleton(r), ZoneSkeleton_BoneIdCount, uint16_t(60000)); }},
        {"blend-shape count",
         [](BuiltZone& z, uint8_t* r) { z.Put(Skeleton(r), ZoneSkeleton_BlendShapeIds, z.base + z.size); }},
        {"mirror ranges",
         [](BuiltZone& z, uint8_t* r) { z.Put(Skeleton(r), ZoneSkeleton_MirrorCount, uint16_t(60000)); }},
        {"listed bone ids",
         [](BuiltZone& z, uint8_t* r) { z.Put(Skeleton(r), ZoneSkeleton_ListedBoneIds, z.base - 16); }},
        {"u16 list",
         [](BuiltZone& z, uint8_t* r) { z.Put(Skeleton(r), ZoneSkeleton_U16ListLength, uint16_t(60000)); }},
        {"byte table",
         [](BuiltZone& z, uint8_t* r) { z.Put(Skeleton(r), ZoneSkeleton_ByteTable, z.base + z.size); }},
        {"per-bone arrays",
         [](BuiltZone& z, uint8_t* r) { z.Put(Skeleton(r), ZoneSkeleton_BoneArrayCount, uint16_t(60000)); }},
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
        if (std::string(damage.what) == "component list record count") {
            EXPECT_NE(recorder.Dialogs()[0].message.find("record count or records of a component list"),
                      std::string::npos)
                << recorder.Dialogs()[0].message;
        }
    }

    // "mesh" type data whose material overrides run past the section.
    BuiltZone mesh(3, "object");
    std::string block(MeshBlock_Size, '\0');
    const uint32_t overrides = 1000;
    memcpy(block.data() + MeshBlock_OverrideCount, &overrides, 4);
    mesh.builder.AddTypeData("mesh", block);
    mesh.Build();
    uint8_t* entries = nullptr;
    memcpy(&entries, mesh.Record() + ZoneRecord_TypeData, 8);
    uint8_t* blockData = nullptr;
    memcpy(&blockData, entries + 8, 8);
    mesh.Put(blockData, MeshBlock_Overrides, blockData);
    std::string meshError;
    EXPECT_FALSE(CheckZoneRecord(mesh.Record(), mesh.base, mesh.size, &meshError));
    EXPECT_NE(meshError.find("material overrides of its \"mesh\" type data"), std::string::npos) << meshError;

    // "drawable" type data whose optional slot count runs past the section: refused with its own message,
    // and the zone is not filed.
    {
        ash::testing::FatalErrorRecorder recorder;
        ObjectZoneManager::Reset();
        BuiltZone slots(3, "object");
        std::string data(48, '\0');
        const uint16_t count = 2;
        memcpy(data.data() + 2, &count, 2);
        slots.builder.AddTypeData("drawable", data);
        slots.builder.AddTypeDataPointer(8, 16);
        slots.Build();
        std::string slotError;
        ASSERT_TRUE(CheckZoneRecord(slots.Record(), slots.base, slots.size, &slotError)) << slotError;
        uint8_t* slotEntries = nullptr;
        memcpy(&slotEntries, slots.Record() + ZoneRecord_TypeData, 8);
        uint8_t* drawableData = nullptr;
        memcpy(&drawableData, slotEntries + 8, 8);
        slots.Put(drawableData, 2, uint16_t(60000));
        EXPECT_FALSE(CheckZoneRecord(slots.Record(), slots.base, slots.size, &slotError));
        EXPECT_NE(slotError.find("optional slots of its \"drawable\" type data run past its section"),
                  std::string::npos)
            << slotError;
        EXPECT_FALSE(ObjectZoneManager::Get()->OnZoneDataLoaded(slots.Record(), slots.base, slots.size));
        EXPECT_EQ(ObjectZoneManager::Get()->FindZone(3), nullptr);
    }

    // A skeleton whose first 0x80 bytes are sound but whose 256 slots run past the section's end: its copy
    // is the last thing in the section (type data of 0x80 bytes, nothing after them).
    BuiltZone tail(3, "object");
    tail.builder.AddBone(0, 0, 0, -1);
    tail.builder.MapBoneId(7, 0);
    tail.builder.AddTypeData("cell", std::string(0x80, '\0'));
    tail.Build();
    std::string error;
    ASSERT_TRUE(CheckZoneRecord(tail.Record(), tail.base, tail.size, &error)) << error;
    uint8_t* copy = tail.base + tail.size - 0x80;
    memcpy(copy, Skeleton(tail.Record()), 0x80);
    tail.Put(tail.Record(), ZoneRecord_Skeleton, copy);
    EXPECT_FALSE(CheckZoneRecord(tail.Record(), tail.base, tail.size, &error));
    EXPECT_NE(error.find("skeleton"), std::string::npos) << error;
    ObjectZoneManager::Reset();
}

} // namespace
} // namespace qel
