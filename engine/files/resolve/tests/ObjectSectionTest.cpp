#include "engine/files/resolve/ObjectSection.h"

#include "engine/files/resolve/tests/EngineSectionWorld.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

using namespace sectiontest;

struct RecordingObjectManager : ObjectManager {
    void TakeObjectData(ObjectRecord* record) override { taken.push_back(record->id); }
    void ReleaseObjectData(ObjectRecord* record) override { released.push_back(record->id); }
    std::vector<uint32_t> taken;
    std::vector<uint32_t> released;
};

TEST(ObjectSectionTest, ObjectsAreNamedRegisteredHandedOverAndGoWithTheLastRelease) {
    EngineSectionWorld world;
    RecordingObjectManager manager;
    ObjectManager::Set(&manager);
    const char list[] = "2\r\n1,generalbank\r\n3,particle\r\n";
    ASSERT_TRUE(ObjectList::SetFromText(list, sizeof(list) - 1));
    const int32_t slot = ObjectList::AddNamedSlot("PARTICLE");
    ObjectSection& objects = *static_cast<ObjectSection*>(GetSectionType(SectionType_Object));

    // A file that declares less than the object header still gets the whole header, cleared.
    bool existed = true;
    ASSERT_EQ(objects.Create(3, 0, 16, &existed), 3);
    EXPECT_FALSE(existed);
    const uint8_t* data = static_cast<const uint8_t*>(objects.GetObject(3));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(objects.GetSize(3), ObjectData_ClearedBytes);
    for (uint32_t i = 0; i < ObjectData_ClearedBytes; ++i) {
        ASSERT_EQ(data[i], 0) << i;
    }
    objects.WriteData(3, reinterpret_cast<const uint8_t*>("0123456789abcdefXXXX"), 20, 0);
    EXPECT_EQ(memcmp(data, "0123456789abcdef", 16), 0);

    objects.Resolve(3, SectionDescriptor{});
    ObjectRecord* record = ObjectList::FindRecord(3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state, ObjectSection::State_Resolved);
    EXPECT_STREQ(record->name, "particle");
    const char* storedName = nullptr;
    memcpy(&storedName, data + ObjectData_Name, sizeof(storedName));
    EXPECT_STREQ(storedName, "particle");
    EXPECT_EQ(ObjectList::GetNamedSlotObject(slot), record);
    int owner = 0;
    objects.SetOwner(3, &owner);
    EXPECT_EQ(record->owner, &owner);
    objects.Activate(3);
    EXPECT_EQ(manager.taken, std::vector<uint32_t>{3});

    // A second file holding the same object keeps it alive past the first release.
    EXPECT_EQ(objects.Create(3, 0, 16, &existed), 3);
    EXPECT_TRUE(existed);
    objects.Release(3);
    EXPECT_EQ(objects.FindId(3), 3);
    EXPECT_TRUE(manager.released.empty());
    objects.Release(3);
    EXPECT_EQ(manager.released, std::vector<uint32_t>{3});
    EXPECT_EQ(objects.FindId(3), -1);
    EXPECT_EQ(ObjectList::FindRecord(3), nullptr);
    EXPECT_EQ(ObjectList::GetNamedSlotObject(slot), nullptr);
    ObjectManager::Set(nullptr);
}

TEST(ObjectSectionTest, WithoutTheObjectSubsystemNothingIsCreated) {
    const ObjectSectionHooks saved = ObjectSection::GetHooks();
    ObjectSection::SetHooks(ObjectSectionHooks{});
    ObjectSection objects;
    bool existed = true;
    EXPECT_EQ(objects.Create(1, 0, 64, &existed), -1);
    EXPECT_FALSE(existed);
    EXPECT_EQ(objects.GetObject(1), nullptr);
    objects.Release(1);
    ObjectSection::SetHooks(saved);
}

} // namespace
} // namespace qel
