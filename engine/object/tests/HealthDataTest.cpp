// The bounds check of health design data, alone and as part of the zone-record check.
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/object/health/HealthData.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/HealthDataWriter.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ashdata::HealthDataWriter;
using qel::HealthData;

// Health data with one of every table the check follows.
HealthDataWriter FullWriter() {
    HealthDataWriter writer;
    writer.bonuses.resize(2);
    writer.weatherFactors.resize(1);
    ashdata::ArmorTypeSpec type;
    type.typeMultipliers.resize(1);
    type.typeMultipliers[0].conditions.resize(2);
    type.angleMultipliers.resize(1);
    type.distanceMultipliers.resize(1);
    type.partDamage.resize(1);
    writer.armorTypes = {ashdata::ArmorTypeSpec(), type};
    ashdata::ArmorGroupSpec group;
    group.group.coverage = 0;
    group.primitives.resize(2);
    ashdata::ArmorPartSpec part;
    part.part.typeIndex = 1;
    part.intactSegments = {1, 2};
    part.destroyedSegments = {3};
    part.angleWindows.resize(1);
    part.excludedTypes = {5};
    group.parts = {part, part};
    writer.armorGroups = {group};
    ashdata::HitReactionSpec reaction;
    reaction.primitiveGroups = {1, 2};
    writer.reactions = {reaction};
    ashdata::HealthStageSpec stage = HealthDataWriter::Stage(0.5f);
    ashdata::HealthProfileSpec profile = HealthDataWriter::Profile(1.0f, 2.0f);
    profile.traits = {3, -1};
    profile.restartStates[2] = {4, 5};
    stage.profiles = {profile};
    writer.stages = {HealthDataWriter::Stage(1.0f), stage};
    writer.alternateStages = {stage};
    writer.exemptTypes = {1};
    writer.markedTraits = {2};
    writer.teamMultipliers.resize(1);
    writer.damageModifiers.resize(1);
    return writer;
}

struct PlacedData {
    std::unique_ptr<uint64_t[]> storage;
    uint8_t* base = nullptr;
    size_t size = 0;
    explicit PlacedData(const HealthDataWriter& writer) {
        const HealthDataWriter::Built built = writer.Build();
        size = built.bytes.size();
        storage.reset(new uint64_t[size / 8 + 1]());
        base = reinterpret_cast<uint8_t*>(storage.get());
        HealthDataWriter::Relocate(built, base);
    }
    HealthData* Data() const { return reinterpret_cast<HealthData*>(base); }
};

// Writable views of the relocated tables.
template <class T> T* Mutable(const T* p) {
    return const_cast<T*>(p);
}

TEST(HealthDataTest, CountsAndPointersThatLeaveTheSectionAreRefusedWithTheirTable) {
    struct Damage {
        const char* what;
        const char* message;
        std::function<void(HealthData*, const PlacedData&)> apply;
    };
    const Damage cases[] = {
        {"stage count", "its stage count", [](HealthData* d, const PlacedData&) { d->stageCount = 1000; }},
        {"alternate stage count", "alternate stage count",
         [](HealthData* d, const PlacedData&) { d->alternateStageCount = 1000; }},
        {"profile count", "regeneration profile count",
         [](HealthData* d, const PlacedData&) { d->stages[1].profileCount = 0x10000000; }},
        {"profile state list", "state list",
         [](HealthData* d, const PlacedData&) { Mutable(d->stages[1].profiles)->stateLists[1].count = 99999; }},
        {"group count", "armour group count", [](HealthData* d, const PlacedData&) { d->armorGroupCount = 50; }},
        {"part count", "part count",
         [](HealthData* d, const PlacedData&) { Mutable(d->armorGroups)->partCount = 3000; }},
        {"group primitives", "primitive list",
         [](HealthData* d, const PlacedData& p) {
             Mutable(d->armorGroups)->primitives =
                 reinterpret_cast<const qel::ArmorPrimitiveEntry*>(p.base + p.size - 8);
         }},
        {"part segments", "segment list",
         [](HealthData* d, const PlacedData&) { Mutable(d->armorGroups[0].parts)[1].destroyedSegmentCount = 1u << 30; }},
        {"part type past the section", "armour type past its section",
         [](HealthData* d, const PlacedData&) { Mutable(d->armorGroups[0].parts)[0].typeIndex = 5000; }},
        {"part type below -1", "negative armour type",
         [](HealthData* d, const PlacedData&) { Mutable(d->armorGroups[0].parts)[0].typeIndex = -2; }},
        {"type multiplier conditions", "trait conditions",
         [](HealthData* d, const PlacedData&) { Mutable(d->armorTypes[1].typeMultipliers)->conditionCount = 77777; }},
        {"reaction count", "hit reaction count", [](HealthData* d, const PlacedData&) { d->reactionCount = 900; }},
        {"reaction primitive groups", "primitive groups",
         [](HealthData* d, const PlacedData&) { Mutable(d->reactions)->primitiveGroupCount = 4000; }},
        {"misaligned stages", "its stage count",
         [](HealthData* d, const PlacedData&) { d->stages = reinterpret_cast<qel::HealthStage*>(
                                                    reinterpret_cast<uint8_t*>(d->stages) + 4); }},
        {"modifier count", "damage modifier count",
         [](HealthData* d, const PlacedData&) { d->damageModifierCount = 0xFFFFFFFF; }},
        {"team multipliers before the section", "team multiplier count",
         [](HealthData* d, const PlacedData& p) {
             d->teamMultipliers = reinterpret_cast<const qel::TeamMultiplier*>(p.base - 64);
         }},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.what);
        PlacedData placed(FullWriter());
        std::string error;
        ASSERT_TRUE(qel::CheckHealthData(placed.base, placed.base, placed.size, &error)) << error;
        damage.apply(placed.Data(), placed);
        EXPECT_FALSE(qel::CheckHealthData(placed.base, placed.base, placed.size, &error));
        EXPECT_NE(error.find(damage.message), std::string::npos) << error;
    }
    // A record cut short.
    PlacedData placed(HealthDataWriter{});
    std::string error;
    EXPECT_FALSE(qel::CheckHealthData(placed.base, placed.base, sizeof(HealthData) - 4, &error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
}

TEST(HealthDataTest, AZoneWhoseHealthDataAreDamagedIsRefusedWithAMessageAndNoZone) {
    qel::ObjectZoneManager::Reset();
    ash::testing::FatalErrorRecorder recorder;
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        ashdata::ZoneSectionBuilder builder(21, "object");
        HealthDataWriter writer = FullWriter();
        if (damaged) {
            writer.armorGroups[0].parts[1].part.typeIndex = 40; // names a type far past the section
        }
        writer.AddTo(builder);
        builder.Build();
        const uint32_t size = builder.BuiltSize();
        std::unique_ptr<uint64_t[]> storage(new uint64_t[size / 8 + 1]());
        uint8_t* base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
        const uint8_t* record = nullptr;
        memcpy(&record, base, sizeof(record));
        EXPECT_EQ(qel::ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, size), !damaged);
        EXPECT_EQ(qel::ObjectZoneManager::Get()->FindZone(21) != nullptr, !damaged);
        ASSERT_EQ(recorder.Dialogs().size(), damaged ? 1u : 0u);
        if (damaged) {
            EXPECT_NE(recorder.Dialogs()[0].message.find("\"health\" type data are damaged"), std::string::npos)
                << recorder.Dialogs()[0].message;
        }
        qel::ObjectZoneManager::Reset();
    }
}

} // namespace
