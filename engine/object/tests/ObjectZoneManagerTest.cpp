#include "engine/object/ObjectZoneManager.h"

#include "engine/files/resolve/tests/ResolveWorld.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneTable.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptType.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

struct RecordingZoneCallback : IObjectZoneLoadCallback {
    void OnObjectZoneLoaded(uint32_t zoneId) override { loaded.push_back(zoneId); }
    std::vector<uint32_t> loaded;
};

TEST(ObjectZoneManagerTest, ACompletingResourceReportsItsZonesAndLinksItsScriptTypes) {
    resolvetest::ResolveWorld world;
    InstallObjectResolveHooks();
    ObjectZoneManager::Reset();
    ashdata::ZoneSectionBuilder zone(31, "object");
    ashdata::DrmBuilder file;
    file.AddSection(SectionType_Zone, 31, zone.Build());
    std::string image(0xA8, '\0');
    image[ScriptType::Image_Version] = 4;
    file.AddSection(SectionType_Script, 32, ashdata::SectionPayloadBuilder(image));
    file.SetPrimarySection(0);
    world.Add("prop", file);

    RecordingZoneCallback waiting;
    ObjectZoneManager::AddCallback(31, &waiting);
    ObjectZoneManager::AddCallback(40, &waiting);
    void* primary = nullptr;
    ResolveEntry* entry = ResolveEntry::Request(resolvetest::ResolveWorld::Path("prop").c_str(), nullptr,
                                                nullptr, nullptr, &primary, nullptr, nullptr, 0, 1, false);
    EXPECT_FALSE(ObjectZoneManager::IsLoaded(31));
    world.Pump();
    ASSERT_TRUE(ResolveEntry::IsResolved(entry));

    // The zone is active, marked loaded once, and its waiting callback was served (the other one waits on).
    ASSERT_NE(FindObjectZone(31), nullptr);
    EXPECT_TRUE(ObjectZoneManager::IsLoaded(31));
    EXPECT_EQ(ObjectZoneManager::GetLoadCount(31), 1u);
    EXPECT_EQ(waiting.loaded, std::vector<uint32_t>{31});
    EXPECT_NE(primary, nullptr);
    // The script type that arrived with it was linked when the resource completed.
    auto* type = static_cast<ScriptType*>(GetSectionType(SectionType_Script)->GetObject(32));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->ReadImage<uint16_t>(ScriptType::Image_LinkState), ScriptType::LinkState_Linked);
    EXPECT_EQ(ScriptManager::GetPendingCount(), 0u);

    ObjectZoneManager::RemoveCallback(40, &waiting);
    ResolveEntry::Release(&entry);
    EXPECT_EQ(FindObjectZone(31), nullptr);
    EXPECT_FALSE(ObjectZoneManager::IsLoaded(31));
    EXPECT_EQ(GetSectionType(SectionType_Script)->FindId(32), -1);
    ObjectZoneManager::Reset();
}

} // namespace
} // namespace qel
