#include "engine/stream/UnitLevelData.h"

#include "engine/object/HashTypeName.h"
#include "engine/object/InstanceRef.h"
#include "engine/object/ObjectZone.h"
#include "engine/stream/tests/StreamTestSupport.h"
#include "tools/ashdata/UnitZoneBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel {
namespace {

uint64_t UnitLevelReferenceId(const uint8_t* placement) {
    uint64_t id = 0;
    memcpy(&id, placement + PlacementRef_FirstID, sizeof(id));
    return id;
}

// Two units written by ashdata into a patch and loaded through the resolve system: the level data the
// engine reads back is the one the builder was given, with every pointer inside the record.
TEST(UnitLevelDataTest, AUnitWrittenByAshdataLoadsBackWithItsSignalsLinksAndEnvironments) {
    const uint32_t alphaId = ashdata::FirstPatchUnitID();
    const uint32_t betaId = alphaId + 1;
    streamtest::SampleStreamWorld world([&](const std::string& folder) {
        std::vector<ashdata::UnitZoneBuilder> units;
        units.emplace_back(alphaId, "unit_alpha");
        ashdata::UnitZoneBuilder& alpha = units.back();
        alpha.Level().flags = UnitLevelFlag_Snow | UnitLevelFlag_NoSignalSearch;
        alpha.Level().levelWord = 0xA1B2C3D4u;
        alpha.Level().levelBytes[2] = 7;
        alpha.Level().scriptClassId = 42;
        alpha.Level().macroPermutationStart = 1;
        alpha.Level().macroPermutationPlanId = 5150;
        alpha.Level().startRecord.startValue = 3;
        ashdata::UnitSignalSpec toBeta;
        toBeta.entryId = 11;
        toBeta.name = "door_to_beta";
        toBeta.halfWidth = 150.0f;
        toBeta.signalFlags = StreamSignalFlag_CellLink;
        toBeta.targetUnitId = uint16_t(betaId);
        toBeta.targetName = "unit_beta";
        toBeta.targetEntryId = 21;
        alpha.AddSignal(toBeta);
        ashdata::UnitSignalSpec dangling = toBeta;
        dangling.entryId = 12;
        dangling.listFlags = 0;
        dangling.inZone = false;
        alpha.AddSignal(dangling);
        alpha.AddLink({11, uint16_t(betaId), 21, "alpha_beta", 250.0f, 3});
        ashdata::UnitEnvironmentSpec night;
        night.priority = 2;
        night.layerIndex = 4;
        night.hasCondition = true;
        night.conditionArgument = 9;
        night.conditionData = "cond";
        night.environment.color1Intensity = 0.5f;
        alpha.AddEnvironment(night);
        alpha.RenderSettings().distanceScaleAbove = 2.0f;
        alpha.RenderSettings().defaultEnvironment.color1[0] = 99;
        alpha.AddNeighbour(uint16_t(betaId));
        alpha.AddLightChannel(3);
        alpha.AddLightChannel(21);
        alpha.SetStartList(1, {{7, 1, 0, 12}}, {});
        units.emplace_back(betaId, "unit_beta");
        units.back().SetLevelData(false);
        std::string error;
        ASSERT_TRUE(ashdata::WriteUnitPatch(folder, units, &error)) << error;
    });

    ASSERT_NE(StreamLoadLevel("unit_alpha"), nullptr);
    ASSERT_NE(StreamLoadLevel("unit_beta"), nullptr);
    ASSERT_TRUE(world.Settle());
    const StreamUnit* alpha = StreamUnit::FindByName("unit_alpha");
    const StreamUnit* beta = StreamUnit::FindByName("unit_beta");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    ASSERT_EQ(alpha->GetState(), StreamUnit::State_Loaded);
    ASSERT_EQ(beta->GetState(), StreamUnit::State_Loaded);
    EXPECT_EQ(alpha->GetUnitID(), alphaId);
    EXPECT_EQ(beta->GetUnitID(), betaId);
    EXPECT_EQ(beta->GetLevelData(), nullptr) << "a unit without level data still loads";

    const UnitLevelData* level = alpha->GetLevelData();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->flags, UnitLevelFlag_Snow | UnitLevelFlag_NoSignalSearch);
    EXPECT_EQ(level->zoneId, int32_t(alphaId));
    EXPECT_EQ(level->levelWord, 0xA1B2C3D4u);
    EXPECT_EQ(level->levelBytes[2], 7);
    EXPECT_EQ(level->scriptClassId, 42);
    EXPECT_EQ(level->macroPermutationStart, 1);
    EXPECT_EQ(level->macroPermutationPlanId, 5150u);
    EXPECT_EQ(level->startRecord.startValue, 3);

    ASSERT_EQ(level->signalCount, 2u);
    const UnitSignalEntry& signal = level->signals[0];
    EXPECT_EQ(signal.flags, UnitSignalFlag_LoadTarget);
    EXPECT_EQ(signal.targetUnitId, betaId);
    EXPECT_STREQ(signal.targetName, "unit_beta");
    EXPECT_EQ(signal.seed, alphaId);
    EXPECT_EQ(UnitLevelReferenceId(signal.placement), 11u);
    EXPECT_EQ(signal.targetSeed, betaId);
    EXPECT_EQ(UnitLevelReferenceId(signal.targetPlacement), 21u);
    EXPECT_EQ(level->signals[1].flags, 0);
    // Both sides of a signal pair resolve to one unique ID from the same reference data.
    InstanceRef own;
    own.InitWithValue(signal.placement, signal.seed);
    EXPECT_EQ(own.GetUniqueID(), CombineUniqueID64(HashUniqueIDSeed(alphaId), 11));

    ASSERT_NE(level->renderSettings, nullptr);
    const LevelRenderSettings& settings = *level->renderSettings;
    EXPECT_EQ(settings.distanceScaleAbove, 2.0f);
    EXPECT_EQ(settings.defaultEnvironment.color1[0], 99);
    ASSERT_EQ(settings.linkCount, 1u);
    EXPECT_EQ(settings.links[0].neighbourSeed, betaId);
    EXPECT_STREQ(settings.links[0].name, "alpha_beta");
    EXPECT_EQ(settings.links[0].blendDistance, 250.0f);
    EXPECT_EQ(settings.links[0].linkByte, 3);
    EXPECT_EQ(UnitLevelReferenceId(settings.links[0].neighbourPlacement), 21u);
    ASSERT_EQ(settings.environmentCount, 1u);
    EXPECT_EQ(settings.environments[0].priority, 2u);
    EXPECT_EQ(settings.environments[0].layerIndex, 4);
    EXPECT_EQ(settings.environments[0].conditionArgument, 9);
    ASSERT_NE(settings.environments[0].conditionData, nullptr);
    EXPECT_EQ(memcmp(settings.environments[0].conditionData, "cond", 4), 0);
    EXPECT_EQ(settings.environments[0].environment.color1Intensity, 0.5f);

    ASSERT_EQ(level->neighbourCount, 1u);
    EXPECT_EQ(level->neighbours[0], betaId);
    ASSERT_NE(level->lightChannels, nullptr);
    ASSERT_EQ(level->lightChannels->count, 2u);
    EXPECT_EQ(level->lightChannels->channels[0], 3);
    EXPECT_EQ(level->lightChannels->channels[1], 21);
    EXPECT_EQ(level->startLists[0], nullptr);
    ASSERT_NE(level->startLists[1], nullptr);
    ASSERT_EQ(level->startLists[1]->globalCount, 1u);
    EXPECT_EQ(level->startLists[1]->globals[0].symbol, 7);
    EXPECT_EQ(level->startLists[1]->globals[0].value, 12u);

    // The zone carries the one opening that was entered into it, under its entry ID, with its size data.
    const ObjectZone* zone = ObjectZoneManager::Get()->FindLoadedZone(alphaId);
    ASSERT_NE(zone, nullptr);
    const ZoneComponentList* openings = zone->FindComponentData(HashTypeName("streamsignal"));
    ASSERT_NE(openings, nullptr);
    ASSERT_EQ(openings->count, 1u);
    uint64_t key = 0;
    memcpy(&key, openings->records + ZoneComponentRecord_Key, sizeof(key));
    EXPECT_EQ(key, 11u);
    const StreamSignalData* data = nullptr;
    memcpy(&data, openings->records + ZoneComponentRecord_Descriptor, sizeof(data));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->flags, StreamSignalFlag_CellLink);
    EXPECT_EQ(data->halfWidth, 150.0f);
    EXPECT_STREQ(data->name, "door_to_beta");
}

size_t s_unitLevelRecordSize = 0;

// Level data whose counts or pointers leave the record: the validator names the list that runs out.
TEST(UnitLevelDataTest, CountsAndPointersPastTheRecordAreRefusedWithTheListNamed) {
    ashdata::UnitZoneBuilder unit(40, "bounds");
    ashdata::UnitSignalSpec signal;
    signal.entryId = 1;
    signal.targetUnitId = 41;
    signal.targetName = "other";
    unit.AddSignal(signal);
    unit.AddLink({1, 41, 2, "link", 10.0f, 0});
    unit.AddNeighbour(41);
    unit.AddLightChannel(1);
    const ashdata::SectionPayloadBuilder payload = unit.BuildLevelData();
    s_unitLevelRecordSize = payload.Data().size();
    struct Case {
        const char* what;
        void (*damage)(UnitLevelData* level);
    };
    const Case cases[] = {
        {nullptr, [](UnitLevelData*) {}},
        {"signal list", [](UnitLevelData* level) { level->signalCount = 0x10000000; }},
        {"signal list", [](UnitLevelData* level) { level->signals += 1000; }},
        {"neighbour list", [](UnitLevelData* level) { level->neighbourCount = 5000; }},
        {"unit links", [](UnitLevelData* level) { level->renderSettings->linkCount = 99; }},
        {"environment records", [](UnitLevelData* level) { level->renderSettings->environmentCount = 1; }},
        {"light-channel list", [](UnitLevelData* level) { level->lightChannels->count = 1u << 30; }},
        {"signal target name",
         [](UnitLevelData* level) {
             level->signals[0].targetName = reinterpret_cast<const char*>(level) - 8;
         }},
        // A signal reference's further IDs (the pointer at +24) outside, or without their closing 0.
        {"unit link neighbour signal reference",
         [](UnitLevelData* level) {
             const uint8_t* outside = reinterpret_cast<const uint8_t*>(level) - 64;
             memcpy(level->renderSettings->links[0].neighbourPlacement + 24, &outside, sizeof(outside));
         }},
        {"signal reference",
         [](UnitLevelData* level) {
             // The record's last whole ID slot, not 0: the list never ends inside.
             auto* at = reinterpret_cast<uint8_t*>(level) + ((s_unitLevelRecordSize - 8) & ~size_t(7));
             memset(at, 0xFF, 8);
             memcpy(level->signals[0].placement + 24, &at, sizeof(at));
         }},
    };
    for (const Case& c : cases) {
        // The record as the loader leaves it: every pointer made absolute inside one block.
        std::vector<uint64_t> storage((payload.Data().size() + 7) / 8);
        auto* block = reinterpret_cast<uint8_t*>(storage.data());
        unit.RelocateLevelDataInto(block);
        auto* level = reinterpret_cast<UnitLevelData*>(block);
        c.damage(level);
        char error[160] = {};
        const bool valid = ValidateUnitLevelData(level, block, payload.Data().size(), error, sizeof(error));
        if (c.what == nullptr) {
            EXPECT_TRUE(valid) << error;
        } else {
            EXPECT_FALSE(valid) << c.what;
            EXPECT_NE(std::string(error).find(c.what), std::string::npos) << error;
        }
    }
}

} // namespace
} // namespace qel
