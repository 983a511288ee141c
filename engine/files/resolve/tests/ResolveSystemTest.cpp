#include "engine/files/resolve/ResolveSystem.h"

#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/files/resolve/EmptySection.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/ResourceTypeHandler.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>
#include <string>

namespace qel {
namespace {

TEST(ResolveSystemTest, TypedIdsDecodeTypeAndIdWithZeroMeaningNone) {
    struct Case {
        uint32_t typedId;
        uint32_t type;
        int32_t id;
    };
    const Case cases[] = {
        {0, SectionType_Empty, -1},
        {MakeTypedSectionId(12, 0), 12, -1},
        {MakeTypedSectionId(12, 0x123456), 12, 0x123456},
        {MakeTypedSectionId(7, 0xFFFFFF), 7, 0xFFFFFF},
        {0x0F000001, 15, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypedSectionType(c.typedId), c.type) << std::hex << c.typedId;
        EXPECT_EQ(TypedSectionObjectId(c.typedId), c.id) << std::hex << c.typedId;
    }
    EXPECT_EQ(SectionResourceType(MakeSectionTypeWord(75, 0x1234)), 75u);
    EXPECT_EQ(SectionRelocationSize(MakeSectionTypeWord(75, 0x1234)), 0x1234u);
}

TEST(ResolveSystemTest, InitFillsTheDataRootAllocatorAndEmptySection) {
    InitResolveSystem("data\\");
    EXPECT_STREQ(GetDataRootPath(), "data\\");
    EXPECT_EQ(GetSectionDataAllocator(), static_cast<Allocator*>(GetDefaultHeapAllocator()));
    ResolveSection* empty = GetSectionType(SectionType_Empty);
    ASSERT_NE(empty, nullptr);
    bool existed = false;
    EXPECT_EQ(empty->CreateFromDescriptor({1, 0, nullptr}, -1, 0, 0, 100, &existed), 0);
    EXPECT_TRUE(existed);
    EXPECT_EQ(empty->WriteData(0, nullptr, 37, 0), 37u);
    EXPECT_EQ(empty->GetObject(0), nullptr);
    EXPECT_EQ(empty->FindId(0), -1);
    // Types outside the table have no object and cannot be registered.
    EXPECT_EQ(GetSectionType(16), nullptr);
    EXPECT_EQ(GetSectionType(255), nullptr);
    EXPECT_FALSE(RegisterSectionType(16, empty));
}

TEST(ResolveSystemTest, OverlongDataRootIsRefusedAndLeavesTheRootEmpty) {
    ash::testing::FatalErrorRecorder recorder;
    InitResolveSystem(std::string(128, 'x').c_str());
    EXPECT_STREQ(GetDataRootPath(), "");
    EXPECT_EQ(recorder.Dialogs().size(), 1u);
    InitResolveSystem(std::string(127, 'y').c_str());
    EXPECT_EQ(std::string(GetDataRootPath()), std::string(127, 'y'));
    EXPECT_EQ(recorder.Dialogs().size(), 1u);
}

TEST(ResolveSystemTest, ResourceHandlersAreReplacedAndTypesBeyond127Refused) {
    ResourceTypeHandler first;
    ResourceTypeHandler second;
    ResourceTypeHandler* before = GetResourceTypeHandler(50);
    EXPECT_EQ(RegisterResourceTypeHandler(50, &first), 50);
    EXPECT_EQ(GetResourceTypeHandler(50), &first);
    EXPECT_EQ(RegisterResourceTypeHandler(50, &second), 50);
    EXPECT_EQ(GetResourceTypeHandler(50), &second);
    RegisterResourceTypeHandler(50, before);

    ash::testing::FatalErrorRecorder recorder;
    EXPECT_EQ(RegisterResourceTypeHandler(128, &first), -1);
    EXPECT_EQ(GetResourceTypeHandler(128), nullptr);
    EXPECT_EQ(recorder.Dialogs().size(), 1u);
}

} // namespace
} // namespace qel
