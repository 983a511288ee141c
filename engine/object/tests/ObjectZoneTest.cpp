#include "engine/object/ObjectZone.h"

#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZoneTable.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

// A zone record with live pointers, laid out as the zone section holds it after relocation.
struct ZoneRecordFixture {
    std::vector<uint8_t> record = std::vector<uint8_t>(0xA8, 0);
    std::vector<uint8_t> objectData = std::vector<uint8_t>(0x40, 0);
    std::vector<uint8_t> typeData = std::vector<uint8_t>(32, 0);
    const char* name = "sample_prop";
    uint32_t fxPayload = 0x1234;

    ZoneRecordFixture(uint32_t id, const char* type, uint32_t flags) {
        Put(record, ZoneRecord_Id, id);
        Put(record, ZoneRecord_Name, name);
        Put(record, ZoneRecord_Type, HashTypeName(type));
        Put(record, ZoneRecord_ObjectData, objectData.data());
        Put(objectData, ObjectData_Flags, flags);
        Put(typeData, 0, HashTypeName("drawable"));
        Put(typeData, 16, HashTypeName("fx"));
        Put(typeData, 24, static_cast<const void*>(&fxPayload));
        Put(record, ZoneRecord_TypeDataCount, uint32_t(2));
        Put(record, ZoneRecord_TypeData, typeData.data());
    }
    template <class T> static void Put(std::vector<uint8_t>& bytes, uint32_t offset, T value) {
        memcpy(bytes.data() + offset, &value, sizeof(T));
    }
};

TEST(ObjectZoneTest, NameHashFoldsSignedBytesAndKeepsCase) {
    EXPECT_EQ(HashTypeName(""), 0u);
    EXPECT_EQ(HashTypeName("a"), 97u);
    // "ab": h = 97, then 97 ^ (97*32 + 97/4 + 98) = 97 ^ 3226.
    EXPECT_EQ(HashTypeName("ab"), 97u ^ 3226u);
    EXPECT_NE(HashTypeName("Object"), HashTypeName("object"));
    // A byte above 0x7F counts as negative.
    EXPECT_EQ(HashTypeName("\xFF"), 0xFFFFFFFFu);
}

TEST(ObjectZoneTest, ObjectFlagsComeFromObjectZonesOnlyElseTheDefault) {
    ZoneRecordFixture object(3, "object", 0x20000);
    ZoneRecordFixture unit(4, "unit", 0x20000);
    ActivateObjectZone(object.record.data());
    ActivateObjectZone(unit.record.data());
    ObjectZone* objectZone = FindObjectZone(3);
    ASSERT_NE(objectZone, nullptr);
    EXPECT_EQ(*ObjectZone::GetObjectFlags(objectZone), 0x20000u);
    EXPECT_EQ(ObjectZone::GetObjectFlags(objectZone),
              reinterpret_cast<const uint32_t*>(object.objectData.data() + ObjectData_Flags));
    EXPECT_STREQ(objectZone->GetName(), "sample_prop");
    EXPECT_EQ(objectZone->FindTypeData(HashTypeName("fx")), &object.fxPayload);
    EXPECT_EQ(objectZone->FindTypeData(HashTypeName("cell")), nullptr);

    const uint32_t* defaultFlags = ObjectZone::GetObjectFlags(nullptr);
    EXPECT_EQ(*defaultFlags, 0u);
    EXPECT_EQ(ObjectZone::GetObjectFlags(FindObjectZone(4)), defaultFlags);

    // A zone whose object data pointer is null answers the default too.
    ZoneRecordFixture bare(5, "object", 0);
    ZoneRecordFixture::Put(bare.record, ZoneRecord_ObjectData, static_cast<const void*>(nullptr));
    ActivateObjectZone(bare.record.data());
    EXPECT_EQ(ObjectZone::GetObjectFlags(FindObjectZone(5)), defaultFlags);

    const uint32_t before = GetObjectZoneCount();
    DeactivateObjectZone(3);
    DeactivateObjectZone(3);
    EXPECT_EQ(FindObjectZone(3), nullptr);
    EXPECT_EQ(GetObjectZoneCount(), before - 1);
    DeactivateObjectZone(4);
    DeactivateObjectZone(5);
    EXPECT_EQ(GetObjectZoneCount(), before - 3);
}

} // namespace
} // namespace qel
