#include "engine/files/resolve/ResourceTypes.h"

#include "engine/files/resolve/RIRDataSection.h"
#include "engine/files/resolve/tests/EngineSectionWorld.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

using namespace sectiontest;

std::vector<int32_t> g_overridesDropped;

void RecordGraphicsOverrideUnload(int32_t rirId) {
    g_overridesDropped.push_back(rirId);
}

// Creates, fills and resolves a RIR record of a resource type.
void LoadRirRecordOfType(int32_t id, uint32_t resourceType, const std::string& data) {
    ResolveSection* rir = GetSectionType(SectionType_RIRData);
    bool existed = false;
    ASSERT_EQ(rir->CreateTyped(id, resourceType, 0, uint32_t(data.size()), &existed), id);
    rir->WriteData(id, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), 0);
    SectionDescriptor descriptor = {};
    descriptor.typeWord = MakeSectionTypeWord(resourceType, 0);
    rir->DataComplete(id, descriptor);
    rir->Resolve(id, descriptor);
}

TEST(ResourceTypesTest, UnloadingARecordReachesTheSubsystemOfItsResourceType) {
    EngineSectionWorld world;
    for (uint32_t type :
         {ResourceType_FX, ResourceType_Camera, ResourceType_CameraShake, ResourceType_GraphicsOverride}) {
        EXPECT_NE(GetResourceTypeHandler(type), nullptr) << type;
    }
    EXPECT_EQ(GetResourceTypeHandler(ResourceType_Scaleform), nullptr);
    GraphicsOverrideResourceType::SetUnloadHook(&RecordGraphicsOverrideUnload);
    g_overridesDropped.clear();
    ResolveSection* rir = GetSectionType(SectionType_RIRData);

    // Effects: the record lists effects 7 and 8 (and a count beyond its size); both go with their instances.
    EffectTables::Reset();
    EffectTables::AddEffect(7);
    EffectTables::AddEffect(8);
    EffectTables::AddEffect(9);
    EXPECT_TRUE(EffectTables::AddInstance(7));
    std::string effects(16, '\0');
    const uint32_t listed[] = {100, 7, 8};
    memcpy(&effects[0], &listed[0], 4);
    memcpy(&effects[8], &listed[1], 8);
    LoadRirRecordOfType(11, ResourceType_FX, effects);
    rir->Release(11);
    EXPECT_FALSE(EffectTables::HasEffect(7));
    EXPECT_FALSE(EffectTables::HasEffect(8));
    EXPECT_TRUE(EffectTables::HasEffect(9));

    // Cameras and shakes: the store forgets them; the playing shake stops.
    CameraDataStore& store = CameraDataStore::Get();
    store.Reset();
    LoadRirRecordOfType(12, ResourceType_Camera, "camera");
    LoadRirRecordOfType(13, ResourceType_CameraShake, "shake");
    store.AddCamera(12, RIRDataSection::GetData(12, true));
    store.AddShake(13, RIRDataSection::GetData(13, true));
    store.PlayShake(13);
    rir->Release(12);
    rir->Release(13);
    EXPECT_EQ(store.FindCamera(12), nullptr);
    EXPECT_EQ(store.FindShake(13), nullptr);
    EXPECT_EQ(store.GetActiveShake(), -1);

    // Graphics overrides reach the game's hook; a type without a handler reaches nobody.
    LoadRirRecordOfType(14, ResourceType_GraphicsOverride, "override");
    LoadRirRecordOfType(15, 3, "plain");
    rir->Release(15);
    EXPECT_TRUE(g_overridesDropped.empty());
    rir->Release(14);
    EXPECT_EQ(g_overridesDropped, std::vector<int32_t>{14});
    GraphicsOverrideResourceType::SetUnloadHook(nullptr);
}

} // namespace
} // namespace qel
