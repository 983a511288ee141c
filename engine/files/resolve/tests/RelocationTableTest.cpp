#include "engine/files/resolve/RelocationTable.h"

#include "engine/files/resolve/tests/SectionWorld.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using namespace sectiontest;

uint64_t RelocU64(const std::string& bytes, size_t offset) {
    uint64_t value;
    memcpy(&value, bytes.data() + offset, 8);
    return value;
}
uint32_t RelocU32(const std::string& bytes, size_t offset) {
    uint32_t value;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}
void RelocWriteU32(std::string& bytes, size_t offset, uint32_t value) {
    memcpy(bytes.data() + offset, &value, 4);
}

// Creates the object (type, id) holding `data` and applies the builder's table to it.
bool CreateAndRelocate(SectionWorld& world, uint32_t type, int32_t id,
                       const ashdata::SectionPayloadBuilder& payload) {
    bool existed = false;
    MemorySection& section = world.Type(type);
    section.Create(id, 0, uint32_t(payload.Data().size()), &existed);
    memcpy(section.objects[id].storage.data(), payload.Data().data(), payload.Data().size());
    SectionDescriptor descriptor = {
        uint32_t(payload.Data().size()), uint8_t(type), 0, 0, payload.TypeWord(), uint32_t(id), ~0ull};
    const std::string table = payload.RelocationTable();
    return ApplyRelocations(reinterpret_cast<const uint8_t*>(table.data()), descriptor, id);
}

TEST(RelocationTableTest, EveryKindTurnsOffsetsAndIdsIntoPointers) {
    SectionWorld world;
    bool existed = false;
    world.animations.Create(9, 0, 32, &existed); // target of kinds 1 and 4
    uint8_t* animation = world.animations.objects[9].storage.data();

    ashdata::SectionPayloadBuilder payload(std::string(96, '\0'));
    std::string& data = payload.Data();
    payload.AddLocalPointer(0, 40);                       // kind 0
    payload.AddSectionPointer(8, AnimationType, 9, 12);   // kind 1 with addend
    payload.AddSectionPointer(16, AnimationType, 77, 12); // kind 1, absent target: stays null
    RelocWriteU32(data, 24, 0);
    RelocWriteU32(data, 28, 0x1234);
    payload.AddMinusOneIfZero(6);        // kind 2: 0 becomes -1
    payload.AddMinusOneIfZero(7);        // kind 2: non-zero stays
    RelocWriteU32(data, 32, 0xABCD0005); // low half 5, upper bits kept
    RelocWriteU32(data, 36, 0);
    payload.AddHighHalf(32, 0x0100);     // kind 3
    payload.AddHighHalf(36, 0);          // kind 3: both 0 gives -1
    RelocWriteU32(data, 48, 0x80000009); // kind 4: top bit ignored
    RelocWriteU32(data, 56, 0);          // kind 4: id 0 asks for id -1
    payload.AddObjectPointer(12, AnimationType);
    payload.AddObjectPointer(14, AnimationType);

    ASSERT_TRUE(CreateAndRelocate(world, MaterialType, 5, payload));
    const std::string out = world.materials.Bytes(5);
    const uintptr_t base = reinterpret_cast<uintptr_t>(world.materials.objects[5].storage.data());
    EXPECT_EQ(RelocU64(out, 0), base + 40);
    EXPECT_EQ(RelocU64(out, 8), reinterpret_cast<uintptr_t>(animation) + 12);
    EXPECT_EQ(RelocU64(out, 16), 0u);
    EXPECT_EQ(RelocU32(out, 24), 0xFFFFFFFFu);
    EXPECT_EQ(RelocU32(out, 28), 0x1234u);
    EXPECT_EQ(RelocU32(out, 32), 0xABCD0005u | 0x01000000u);
    EXPECT_EQ(RelocU32(out, 36), 0xFFFFFFFFu);
    EXPECT_EQ(RelocU64(out, 48), reinterpret_cast<uintptr_t>(animation));
    EXPECT_EQ(RelocU64(out, 56), 0u); // GetObject(-1) of the memory class is null
}

TEST(RelocationTableTest, RecordsOutsideTheSectionOrNamingNoSectionTypeAreRefusedBeforeAnyWrite) {
    struct Case {
        const char* name;
        void (*add)(ashdata::SectionPayloadBuilder&);
        const char* message;
    };
    const Case cases[] = {
        {"kind 0 offset past the end", [](ashdata::SectionPayloadBuilder& p) { p.AddLocalPointer(60, 0); },
         "outside its 64 bytes"},
        {"kind 0 target past the end", [](ashdata::SectionPayloadBuilder& p) { p.AddLocalPointer(0, 65); },
         "outside its 64 bytes"},
        {"kind 1 type without object",
         [](ashdata::SectionPayloadBuilder& p) { p.AddSectionPointer(0, 3, 1); }, "section type 3"},
        {"kind 1 negative type", [](ashdata::SectionPayloadBuilder& p) { p.AddSectionPointer(0, -2, 1); },
         "section type -2"},
        {"kind 2 word past the end", [](ashdata::SectionPayloadBuilder& p) { p.AddMinusOneIfZero(16); },
         "outside its 64 bytes"},
        {"kind 3 straddling the end", [](ashdata::SectionPayloadBuilder& p) { p.AddHighHalf(62, 1); },
         "outside its 64 bytes"},
        {"kind 4 pointer straddling the end",
         [](ashdata::SectionPayloadBuilder& p) { p.AddObjectPointer(15, 2); }, "outside its 64 bytes"},
        {"kind 4 type beyond the table", [](ashdata::SectionPayloadBuilder& p) { p.AddObjectPointer(0, 20); },
         "section type 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionWorld world;
        ash::testing::FatalErrorRecorder recorder;
        ashdata::SectionPayloadBuilder payload(std::string(64, '\0'));
        payload.AddLocalPointer(0, 8); // a valid record first: it must not be applied either
        c.add(payload);
        EXPECT_FALSE(CreateAndRelocate(world, MaterialType, 5, payload));
        EXPECT_EQ(world.materials.Bytes(5), std::string(64, '\0'));
        ASSERT_EQ(recorder.Dialogs().size(), 1u);
        EXPECT_NE(recorder.Dialogs()[0].message.find(c.message), std::string::npos)
            << recorder.Dialogs()[0].message;
    }
}

TEST(RelocationTableTest, CountsLargerThanTheTableAreRefused) {
    SectionWorld world;
    ash::testing::FatalErrorRecorder recorder;
    bool existed = false;
    world.materials.Create(5, 0, 64, &existed);
    // A header claiming 2^30 kind-1 records in a 28-byte table.
    uint32_t table[7] = {1, 0x40000000u, 0, 0, 0, 0, 8};
    SectionDescriptor descriptor = {
        64, uint8_t(MaterialType), 0, 0, MakeSectionTypeWord(0, sizeof(table)), 5, ~0ull};
    EXPECT_FALSE(ApplyRelocations(reinterpret_cast<const uint8_t*>(table), descriptor, 5));
    EXPECT_EQ(world.materials.Bytes(5), std::string(64, '\0'));
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("needs"), std::string::npos);
}

} // namespace
} // namespace qel
