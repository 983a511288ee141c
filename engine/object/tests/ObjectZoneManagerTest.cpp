#include "engine/object/ObjectZoneManager.h"

#include "engine/files/resolve/tests/ResolveWorld.h"
#include "engine/object/ObjectTable.h"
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

TEST(ObjectZoneManagerTest, ObjectNamesComeFromTheListAndNamedSlotsIgnoreCase) {
    ObjectTable::Reset();
    const char* const names[] = {"generalbank", "waterfx"};
    ObjectTable::SetObjectNames(names, 2);
    EXPECT_EQ(ObjectTable::AddNamedSlot("WaterFX"), 0);
    ObjectRecord* record = ObjectTable::Create(2);
    record->id = 2;
    ObjectTable::SetUpName(record);
    EXPECT_STREQ(record->name, "waterfx");
    ObjectTable::Register(record);
    EXPECT_EQ(ObjectTable::GetNamedSlotObject(0), record);
    // An id beyond the list has the list read again first; one it still lacks has no name.
    static int reloads = 0;
    ObjectTable::SetNameListReloader([] {
        static const char* const longer[] = {"generalbank", "waterfx", "particle"};
        ObjectTable::SetObjectNames(longer, 3);
        ++reloads;
    });
    ObjectRecord* added = ObjectTable::Create(3);
    added->id = 3;
    ObjectTable::SetUpName(added);
    EXPECT_STREQ(added->name, "particle");
    EXPECT_EQ(reloads, 1);
    ObjectRecord* unnamed = ObjectTable::Create(9);
    unnamed->id = 9;
    ObjectTable::SetUpName(unnamed);
    EXPECT_EQ(unnamed->name, nullptr);
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(ObjectTable::Unregister(record), 0);
    EXPECT_EQ(ObjectTable::Unregister(record), -1);
    ObjectTable::Remove(2);
    ObjectTable::Remove(2);
    EXPECT_EQ(ObjectTable::GetCount(), 2u);
    for (int slot = 0; slot < int(ObjectTable::NamedSlotCount) - 1; ++slot) {
        ObjectTable::AddNamedSlot("filler");
    }
    EXPECT_EQ(ObjectTable::AddNamedSlot("one too many"), -1);
    ObjectTable::Reset();
    EXPECT_EQ(ObjectTable::GetCount(), 0u);
}

} // namespace
} // namespace qel
