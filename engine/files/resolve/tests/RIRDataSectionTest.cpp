#include "engine/files/resolve/RIRDataSection.h"

#include "engine/files/resolve/PoseSpaceDeformerSection.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/ResourceTypeHandler.h"
#include "testing/FatalErrorRecorder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

struct RecordingHandler : ResourceTypeHandler {
    std::vector<std::string> calls;
    void OnDataComplete(int32_t id, const SectionDescriptor&) override {
        calls.push_back("complete " + std::to_string(id));
    }
    void OnResolve(int32_t id, const SectionDescriptor&) override {
        calls.push_back("resolve " + std::to_string(id) + " " +
                        static_cast<const char*>(RIRDataSection::GetData(id, true)));
    }
    void OnUnload(int32_t id) override { calls.push_back("unload " + std::to_string(id)); }
};

constexpr uint32_t RirTestResourceType = 91;

struct RirFixture {
    RecordingHandler handler;
    ResourceTypeHandler* previous = GetResourceTypeHandler(RirTestResourceType);
    RIRDataSection& section;

    RirFixture() : section(*static_cast<RIRDataSection*>(Section())) {
        RegisterResourceTypeHandler(RirTestResourceType, &handler);
    }
    ~RirFixture() { RegisterResourceTypeHandler(RirTestResourceType, previous); }
    static ResolveSection* Section() {
        InitResolveSystem("data\\");
        return GetSectionType(SectionType_RIRData);
    }
};

TEST(RIRDataSectionTest, IdsOutsideOneTo1535999AreRefusedAtCreation) {
    RirFixture f;
    ash::testing::FatalErrorRecorder recorder;
    bool existed = true;
    EXPECT_EQ(f.section.CreateTyped(0, 0, 0, 8, &existed), -1);
    EXPECT_EQ(f.section.CreateTyped(1536000, 0, 0, 8, &existed), -1);
    ASSERT_EQ(recorder.Dialogs().size(), 2u);
    EXPECT_EQ(recorder.Dialogs()[0].message, "Out of range RIRData ID! (requested=0, maximum=1536000)");
    EXPECT_EQ(recorder.Dialogs()[1].message, "Out of range RIRData ID! (requested=1536000, maximum=1536000)");
    EXPECT_EQ(f.section.CreateTyped(1535999, 0, 0, 8, &existed), 1535999);
    EXPECT_FALSE(existed);
    EXPECT_EQ(f.section.CreateTyped(1535999, 0, 0, 8, &existed), 1535999);
    EXPECT_TRUE(existed);
    EXPECT_EQ(f.section.GetRefCount(1535999), 2u);
    f.section.Release(1535999);
    f.section.Release(1535999);
    EXPECT_EQ(f.section.FindId(1535999), -1);
    EXPECT_EQ(RIRDataSection::GetData(1536000, false), nullptr);
    RIRDataSection::AddRef(1536000); // ignored
}

TEST(RIRDataSectionTest, RecordLifeReachesItsHandlerAndUnresolvedDataAreSkippedOnRequest) {
    RirFixture f;
    SectionDescriptor descriptor = {6, 7, 0, 0x1234, MakeSectionTypeWord(RirTestResourceType, 0), 42, ~0ull};
    bool existed = true;
    ASSERT_EQ(f.section.CreateFromDescriptor({1, 0, nullptr}, 42, RirTestResourceType, 0x1234, 6, &existed),
              42);
    EXPECT_EQ(f.section.WriteData(42, reinterpret_cast<const uint8_t*>("recordXYZ"), 9, 0), 9u)
        << "cut to its size";
    memcpy(static_cast<char*>(RIRDataSection::GetData(42, false)) + 5, "", 1);
    f.section.DataComplete(42, descriptor);
    EXPECT_EQ(RIRDataSection::GetData(42, true), nullptr);
    EXPECT_NE(RIRDataSection::GetData(42, false), nullptr);
    f.section.Resolve(42, descriptor);
    void* data = RIRDataSection::GetData(42, true);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data, f.section.GetObject(42));
    EXPECT_EQ(RIRDataSection::GetTagOfData(data), 0x1234);
    EXPECT_EQ(f.section.GetTag(42), 0x1234u);
    EXPECT_GE(f.section.GetSize(42), 6u);
    EXPECT_EQ(RIRDataSection::GetRecord(42)->resourceType, RirTestResourceType);

    // Reallocation notifies, keeps the count and marks the record; a discard frees without a notification.
    RIRDataSection::AddRef(42);
    descriptor.dataSize = 32;
    f.section.Reallocate(42, descriptor);
    EXPECT_EQ(f.section.GetRefCount(42), 2u);
    EXPECT_EQ(RIRDataSection::GetRecord(42)->flags,
              RIRDataSection::RecordFlag_Unresolved | RIRDataSection::RecordFlag_Reallocated);
    EXPECT_GE(f.section.GetSize(42), 32u);
    f.section.Release(42);
    f.section.Discard(42);
    EXPECT_EQ(RIRDataSection::GetRecord(42), nullptr);
    EXPECT_EQ(f.handler.calls, (std::vector<std::string>{"complete 42", "resolve 42 recor", "unload 42"}));

    ASSERT_EQ(f.section.CreateTyped(43, RirTestResourceType, 0, 4, &existed), 43);
    f.section.Release(43);
    EXPECT_EQ(f.handler.calls.back(), "unload 43");
}

TEST(RIRDataSectionTest, PoseSpaceDeformerDataAreCountedAndWritesStayInside) {
    PoseSpaceDeformerSection section;
    bool existed = true;
    ASSERT_EQ(section.Create(3, 0, 4, &existed), 3);
    EXPECT_FALSE(existed);
    ASSERT_EQ(section.Create(3, 0, 4, &existed), 3);
    EXPECT_TRUE(existed);
    EXPECT_EQ(section.WriteData(3, reinterpret_cast<const uint8_t*>("abcdef"), 6, 0), 6u);
    EXPECT_EQ(section.WriteData(9, reinterpret_cast<const uint8_t*>("x"), 1, 0), 1u)
        << "absent ids are ignored";
    EXPECT_EQ(std::string(static_cast<const char*>(section.GetObject(3)), 4), "abcd");
    EXPECT_EQ(section.GetSize(3), 4u);
    section.Release(3);
    EXPECT_EQ(section.GetRefCount(3), 1u);
    section.Release(3);
    EXPECT_EQ(section.FindId(3), -1);
    EXPECT_EQ(section.GetObject(3), nullptr);
}

} // namespace
} // namespace qel
