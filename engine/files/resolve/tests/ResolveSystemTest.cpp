#include "engine/files/resolve/ResolveSystem.h"

#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/files/resolve/EmptySection.h"
#include "engine/files/resolve/MaterialSection.h"
#include "engine/files/resolve/RIRDataSection.h"
#include "engine/files/resolve/RenderResourceSection.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/ResourceTypeHandler.h"
#include "engine/files/resolve/ZoneSection.h"
#include "engine/files/resolve/tests/EngineSectionWorld.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/script/ScriptType.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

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

TEST(ResolveSystemTest, InitRegistersASectionObjectForEveryTypeFilesCarry) {
    sectiontest::EngineSectionWorld world;
    for (uint32_t type : {1u, 2u, 4u, 5u, 7u, 8u, 9u, 10u, 11u, 12u, 14u, 15u}) {
        EXPECT_NE(GetSectionType(type), nullptr) << type;
    }
    for (uint32_t type : {0u, 3u, 13u}) {
        EXPECT_EQ(GetSectionType(type), nullptr) << type;
    }
    EXPECT_NE(GetSectionType(5), GetSectionType(12));
}

TEST(ResolveSystemTest, TheSoundBankSectionComesFromTheSoundSubsystemsFactoryOnce) {
    ResolveSection* before = GetSectionType(SectionType_SoundBank);
    static int built = 0;
    SetSoundBankSectionFactory([]() -> ResolveSection* {
        ++built;
        static sectiontest::MemorySection soundBanks;
        return &soundBanks;
    });
    InitResolveSystem("data\\");
    ResolveSection* soundBanks = GetSectionType(SectionType_SoundBank);
    EXPECT_NE(soundBanks, nullptr);
    InitResolveSystem("data\\");
    EXPECT_EQ(GetSectionType(SectionType_SoundBank), soundBanks);
    EXPECT_EQ(built, 1);
    SetSoundBankSectionFactory(nullptr);
    RegisterSectionType(SectionType_SoundBank, before);
}

TEST(ResolveSystemTest, SectionsOfEveryEngineTypeLoadInOneBatchAndGoByReferenceCount) {
    using namespace sectiontest;
    EngineSectionWorld world;
    ashdata::SectionPayloadBuilder rir("record data");
    // The material's data point at the RIR record's storage.
    ashdata::SectionPayloadBuilder material(std::string(16, '\0'));
    material.AddSectionPointer(8, SectionType_RIRData, 20, 0);
    std::string image(0xA8, '\0');
    image[0] = 4;
    ashdata::ZoneSectionBuilder unit(25, "unit");
    const std::vector<SectionDescriptorAndLocator> shared = {
        world.Place(SectionType_RIRData, 20, rir, 3),
        world.Place(SectionType_Material, 21, material),
    };
    std::vector<SectionDescriptorAndLocator> all = shared;
    all.push_back(world.Place(SectionType_ShaderLib, 22, ashdata::SectionPayloadBuilder("shader bytes")));
    all.push_back(
        world.Place(SectionType_InstanceRenderResource, 23, ashdata::SectionPayloadBuilder("model"), 26));
    all.push_back(world.Place(SectionType_RenderResource, 23, ashdata::SectionPayloadBuilder("texture"), 5));
    all.push_back(world.Place(SectionType_Object, 24, ashdata::SectionPayloadBuilder(std::string(64, 'o'))));
    all.push_back(world.Place(SectionType_Zone, 25, unit.Build()));
    all.push_back(world.Place(SectionType_Script, 26, ashdata::SectionPayloadBuilder(image)));
    all.push_back(
        world.Place(SectionType_AnimLib, 27, ashdata::SectionPayloadBuilder(std::string(16, '\0'))));

    EngineRequester first;
    EngineRequester second;
    first.Request(all);
    second.Request(shared);
    world.Pump();
    ASSERT_EQ(first.owner.resolvedCalls, 1);
    ASSERT_EQ(second.owner.resolvedCalls, 1);
    EXPECT_TRUE(first.owner.failedKeys.empty());

    // Every object is live and its data arrived; the material's pointer was relocated into the record.
    EXPECT_STREQ(static_cast<const char*>(RIRDataSection::GetData(20, true)), "record data");
    auto* materials = static_cast<MaterialSection*>(GetSectionType(SectionType_Material));
    EXPECT_NE(materials->GetObject(21), nullptr);
    EXPECT_EQ(materials->GetStorage(21), nullptr) << "the material took its buffer over at resolve";
    EXPECT_EQ(memcmp(GetSectionType(SectionType_ShaderLib)->GetStorage(22), "shader bytes", 12), 0);
    EXPECT_TRUE(static_cast<RenderResourceSection*>(GetSectionType(12))->IsResolved(23));
    EXPECT_TRUE(static_cast<RenderResourceSection*>(GetSectionType(5))->IsResolved(23));
    // The object's data arrived; resolving wrote its name pointer (null: no object list) at +40.
    EXPECT_EQ(memcmp(GetSectionType(SectionType_Object)->GetObject(24), std::string(40, 'o').data(), 40), 0);
    EXPECT_EQ(static_cast<ZoneSection*>(GetSectionType(SectionType_Zone))->GetZoneState(25), 2u);
    EXPECT_NE(ObjectZoneManager::Get()->FindZone(25), nullptr);
    EXPECT_TRUE(static_cast<ScriptType*>(GetSectionType(SectionType_Script)->GetObject(26))->IsLoaded());
    EXPECT_EQ(AnimationSystem::FindAnimLib(27), GetSectionType(SectionType_AnimLib)->GetObject(27));
    EXPECT_EQ(GetSectionType(SectionType_RIRData)->GetRefCount(20), 2u);
    EXPECT_EQ(materials->GetRefCount(21), 2u);

    // The first file goes: what only it held goes with it; the shared sections stay.
    first.loader.ReleaseSections();
    EXPECT_EQ(GetSectionType(SectionType_ShaderLib)->FindId(22), -1);
    EXPECT_EQ(GetSectionType(SectionType_Object)->FindId(24), -1);
    EXPECT_EQ(ObjectZoneManager::Get()->FindZone(25), nullptr);
    EXPECT_EQ(GetSectionType(SectionType_Script)->FindId(26), -1);
    EXPECT_EQ(AnimationSystem::FindAnimLib(27), nullptr);
    EXPECT_EQ(GetSectionType(SectionType_RIRData)->GetRefCount(20), 1u);
    EXPECT_EQ(materials->FindId(21), 21);

    second.loader.ReleaseSections();
    EXPECT_EQ(RIRDataSection::GetData(20, false), nullptr);
    EXPECT_EQ(materials->FindId(21), -1);
    EXPECT_EQ(GetSectionEntryCount(), 0u);
    EXPECT_EQ(world.device.GetLiveObjectCount(), 0u);
    EXPECT_EQ(world.device.GetLiveStagingCount(), 0u);
}

} // namespace
} // namespace qel
