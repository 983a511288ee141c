#include "engine/stream/StreamUnit.h"

#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/script/GarbageCollector.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/tests/ScriptImageTestSupport.h"
#include "engine/stream/tests/StreamTestSupport.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

constexpr const char* StreamUnitTestLevel = "dd_lantern_festival_010_benchmark";

TEST(StreamUnitTest, TheBenchmarkUnitLoadsFromTheSampleSetWithItsZoneAndLevelData) {
    streamtest::SampleStreamWorld world;
    EXPECT_TRUE(IsStreamingIdle(true));

    StreamUnit* unit = StreamLoadLevel(StreamUnitTestLevel);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetState(), StreamUnit::State_Loading);
    EXPECT_EQ(unit->GetUnitID(), 2u);
    EXPECT_EQ(GetMainUnitID(), 2);
    // Loading: neither idle nor found as loaded; a second request answers the same record.
    EXPECT_FALSE(IsStreamingIdle(false));
    EXPECT_EQ(StreamUnit::FindLoaded(2), nullptr);
    EXPECT_EQ(StreamLoadLevel(StreamUnitTestLevel), unit);

    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(unit->GetState(), StreamUnit::State_Loaded);
    EXPECT_TRUE(IsStreamingIdle(true));
    EXPECT_EQ(StreamUnit::FindByName("dd_LANTERN_festival_010_benchmark"), unit);
    EXPECT_EQ(StreamUnit::FindByName(nullptr), nullptr) << "no name finds nothing";
    EXPECT_EQ(StreamUnit::FindLoaded(2), unit);
    EXPECT_EQ(StreamUnit::FindByName("zyx_main_menu"), nullptr);
    // The zone record is the unit's object list; the level record is its level data; the zone is live.
    EXPECT_EQ(unit->GetZoneID(), 2);
    ASSERT_NE(unit->GetObjectList(), nullptr);
    ASSERT_NE(unit->GetLevelData(), nullptr);
    EXPECT_EQ(unit->GetLevelData()->zoneId, 2);
    EXPECT_EQ(unit->GetLevelData()->gameFlowEntry, -1);
    EXPECT_NE(ObjectZoneManager::Get()->FindZone(2), nullptr);
    EXPECT_STREQ(GetStreamLevelName(), StreamUnitTestLevel);
    const Vector3 offset = StreamUnit::GetOffset(unit);
    EXPECT_EQ(offset.x + offset.y + offset.z, 0.0f);

    // Without a session the host's key changes nothing.
    StreamUnit::SetReplicatedKey(2, Vector3{1.0f, 2.0f, 3.0f, 0.0f});
    StreamUnit::ApplyReplicatedKey();
    EXPECT_EQ(StreamUnit::GetOffset(unit).x, 0.0f);
}

// The unit's script object (the default "Unit" class) stands for the unit, and the unit keeps it from the
// collector until its dump lets it go.
TEST(StreamUnitTest, TheUnitsScriptObjectIsLinkedToItAndKeptUntilTheDump) {
    auto scripts = std::make_unique<scriptimage::LoadedScripts>("type Unit section=1 package=Test data=8\n");
    ASSERT_TRUE(scripts->Register({"Unit"}));
    ScriptManager::Get().LinkQueuedTypes();
    GarbageCollector& collector = GetGarbageCollector();
    uint32_t handle = 0;
    {
        streamtest::SampleStreamWorld world;
        StreamUnit* unit = StreamLoadLevel(StreamUnitTestLevel);
        ASSERT_NE(unit, nullptr);
        ASSERT_TRUE(world.Settle());
        ScriptObject* object = unit->GetScriptObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetType(), (*scripts)["Unit"]);
        EXPECT_EQ(object->GetNativeLink(), unit);
        handle = object->GetIndex();
        collector.Pin(handle);
        collector.CollectUntilStable();
        EXPECT_EQ(collector.ResolveWeak(handle), object) << "held by its unit";

        ASSERT_TRUE(StreamUnit::DumpBegin(unit));
        EXPECT_EQ(unit->GetScriptObject(), nullptr);
        EXPECT_EQ(object->GetNativeLink(), nullptr);
        collector.CollectUntilStable();
        EXPECT_EQ(collector.ResolveWeak(handle), nullptr) << "let go by the dump";
        StreamUnit::DumpEnd(unit, false);
    }
    collector.Unpin(handle);
    scripts.reset();
    collector.CollectUntilStable();
    ScriptManager::Shutdown();
}

TEST(StreamUnitTest, TheLevelLoadKeepsOnlyTheNewMainUnitAndDumpAllEmptiesTheTable) {
    streamtest::SampleStreamWorld world;
    StreamUnit* menu = STREAM_LevelLoadAndInit("zyx_main_menu", 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetState(), StreamUnit::State_Loaded);
    ASSERT_NE(menu->GetLevelData(), nullptr) << "the menu unit is a full unit";
    EXPECT_EQ(menu->GetLevelData()->signalCount, 0u);
    EXPECT_NE(menu->GetLevelData()->renderSettings, nullptr);
    EXPECT_NE(menu->GetUnitFlags() & StreamUnit::UnitFlag_Focus, 0);
    const uint32_t firstGeneration = GetStreamGeneration();

    StreamUnit* level = STREAM_LevelLoadAndInit(StreamUnitTestLevel, 0);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetState(), StreamUnit::State_Loaded);
    EXPECT_EQ(GetStreamGeneration(), firstGeneration + 1);
    EXPECT_EQ(GetMainUnitID(), 2);
    EXPECT_EQ(GetPreviousMainUnitID(), 1);
    EXPECT_EQ(StreamUnit::FindByName("zyx_main_menu"), nullptr) << "the old unit was dumped";
    EXPECT_EQ(StreamUnit::FindByID(1, false), nullptr) << "and its record freed";
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(ObjectZoneManager::Get()->FindZone(1), nullptr) << "its zone went with its file";

    // DumpAll leaves the unit dumping (idle only when dumps are not counted) until the pump frees it.
    StreamUnit::DumpAll(0, false);
    EXPECT_EQ(GetMainUnitID(), -1);
    EXPECT_EQ(StreamUnit::FindByName(StreamUnitTestLevel), nullptr);
    ASSERT_NE(StreamUnit::FindByID(2, false), nullptr);
    EXPECT_EQ(StreamUnit::FindByID(2, false)->GetState(), StreamUnit::State_Dumping);
    EXPECT_FALSE(IsStreamingIdle(true));
    EXPECT_TRUE(IsStreamingIdle(false));
    EXPECT_FALSE(StreamUnit::Pump(false, false));
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        EXPECT_EQ(StreamUnit::GetUnit(i)->GetState(), StreamUnit::State_Free) << i;
    }
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(GetResolveEntryCount(), 0u);
    EXPECT_TRUE(IsStreamingIdle(true));
}

TEST(StreamUnitTest, DumpingAUnitStillLoadingCancelsItAtOnce) {
    streamtest::SampleStreamWorld world;
    StreamUnit* unit = StreamLoadLevel("sample_prop");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->GetState(), StreamUnit::State_Loading);
    EXPECT_FALSE(StreamUnit::Dump(unit, true));
    EXPECT_EQ(unit->GetState(), StreamUnit::State_Free);
    EXPECT_EQ(StreamUnit::FindByName("sample_prop"), nullptr);
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(GetResolveEntryCount(), 0u);
    EXPECT_EQ(ObjectZoneManager::Get()->FindZone(3), nullptr);
}

TEST(StreamUnitTest, AUnitFileWithoutAZoneLoadsWithoutObjectListOrLevelData) {
    // Its primary section is a data record whose first bytes would read as a pointer.
    streamtest::SampleStreamWorld world([](const std::string& folder) {
        ashdata::DrmResource odd;
        odd.path = "data\\odd_unit.drm";
        odd.builder.AddSection(SectionType_RIRData, 2001,
                               ashdata::SectionPayloadBuilder(std::string(96, 'A')));
        odd.builder.SetPrimarySection(0);
        ashdata::ArchiveBuilder patch;
        patch.SetNumbers(0, 1);
        std::string error;
        ASSERT_TRUE(ashdata::WriteResourceArchive(patch, "data", {odd}, folder + "/PATCH1.000", &error))
            << error;
    });
    StreamUnit* unit = STREAM_LevelLoadAndInit("odd_unit", 0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetState(), StreamUnit::State_Loaded);
    EXPECT_EQ(unit->GetObjectList(), nullptr);
    EXPECT_EQ(unit->GetZoneID(), 0);
    EXPECT_EQ(unit->GetLevelData(), nullptr) << "its first data record is not a level record";
    EXPECT_EQ(StreamUnit::FindByName("ODD_UNIT"), unit);
}

} // namespace
} // namespace qel
