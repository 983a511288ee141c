#include "engine/stream/LightManager.h"

#include "engine/core/PlatformLog.h"
#include "engine/stream/ILightNotifier.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/tests/LightTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using qel::LightManager;
using qel::MakeLightGroupRef;
using qel::lighttest::GroupTable;

std::vector<std::string>* s_lightLog = nullptr;

void LightLogSink(const char* tag, const char* text) {
    if (s_lightLog != nullptr) {
        s_lightLog->push_back(std::string(tag) + ": " + text);
    }
}

// Captures the platform log while it lives.
struct LightLogCapture {
    LightLogCapture() : previous(qel::SetPlatformLogSink(&LightLogSink)) { s_lightLog = &lines; }
    ~LightLogCapture() {
        qel::SetPlatformLogSink(previous);
        s_lightLog = nullptr;
    }
    std::vector<std::string> lines;
    qel::PlatformLogSink previous;
};

TEST(LightManagerTest, ChannelsSnapBlendAndKeepChannelNineteenOff) {
    LightManager manager;
    struct Step {
        const char* what;
        uint32_t channel;
        bool on;
        float duration;
        float advance;
        bool expectOn;
        float expectValue;
        bool expectFading;
    };
    const Step steps[] = {
        {"snap off", 3, false, 0.0f, 0.0f, false, 0.0f, false},
        {"snap on", 3, true, 0.0f, 0.0f, true, 1.0f, false},
        {"fade off: still on half-way", 4, false, 10.0f, 5.0f, true, 0.5f, true},
        {"fade on from on stays on", 5, true, 4.0f, 4.0f, true, 1.0f, false},
        {"channel 19 switched on stays off", 19, true, 0.0f, 0.0f, false, 0.0f, false},
        {"channel 19 faded on fades off", 19, true, 2.0f, 2.0f, false, 0.0f, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        manager.SetChannelEnabled(s.channel, s.on, s.duration, false);
        manager.Update(s.advance, 0);
        EXPECT_EQ(manager.IsChannelOn(s.channel), s.expectOn);
        EXPECT_FLOAT_EQ(manager.GetChannelOnValue(s.channel), s.expectValue);
        EXPECT_EQ(manager.IsChannelFadingOut(s.channel), s.expectFading);
    }
    // The fading channel ends off once its blend has run.
    manager.Update(5.0f, 0);
    EXPECT_FALSE(manager.IsChannelOn(4));
    EXPECT_FALSE(manager.IsChannelFadingOut(4));

    // Scales blend over their duration.
    manager.SetChannelIntensityScale(6, 3.0f, 4.0f);
    manager.SetChannelRangeScale(6, 0.5f, 0.0f);
    manager.Update(1.0f, 0);
    EXPECT_FLOAT_EQ(manager.GetChannelIntensityScale(6), 1.5f);
    EXPECT_FLOAT_EQ(manager.GetChannelRangeScale(6), 0.5f);

    // Out-of-range channels change nothing and read neutral.
    for (uint32_t channel : {0u, 21u, 1000u}) {
        manager.SetChannelEnabled(channel, false, 0.0f, true);
        manager.SetChannelRangeScale(channel, 0.1f, 0.0f);
        EXPECT_TRUE(manager.IsChannelOn(channel)) << channel;
        EXPECT_FLOAT_EQ(manager.GetChannelRangeScale(channel), 1.0f);
    }
    EXPECT_EQ(manager.GetExclusiveChannelCount(), 0u);

    manager.ResetChannels(0.0f);
    for (uint32_t channel = 1; channel <= 20; ++channel) {
        EXPECT_EQ(manager.IsChannelOn(channel), channel != 19) << channel;
        EXPECT_FLOAT_EQ(manager.GetChannelIntensityScale(channel), 1.0f);
    }

    // The level header's list: a count and 16-bit numbers; 0 and 25 are skipped.
    const uint8_t list[] = {4, 0, 0, 0, 2, 0, 0, 0, 25, 0, 7, 0};
    manager.SwitchOffChannels(list);
    EXPECT_FALSE(manager.IsChannelOn(2));
    EXPECT_FALSE(manager.IsChannelOn(7));
    EXPECT_TRUE(manager.IsChannelOn(3));
}

TEST(LightManagerTest, ExclusiveModeShowsOnlyExclusiveChannelsAndMarkedGroups) {
    LightManager manager;
    GroupTable table(3);
    table.defs[2].flags = qel::LightGroupFlag_LayerDriven;
    table.defs[2].layerCount = 1;
    table.defs[2].layers[0] = 5;
    manager.CreateLightGroups(7, table.Table());
    manager.SetLightGroupSwitch(table.Table(), 5, true);
    manager.SetChannelEnabled(3, false, 0.0f, false);
    manager.Update(0.0f, 0);

    const uint32_t noGroup = 0;
    const uint32_t group0 = MakeLightGroupRef(7, 0);
    const uint32_t group1 = MakeLightGroupRef(7, 1);
    const uint32_t layered = MakeLightGroupRef(7, 2);
    const uint32_t notLoaded = MakeLightGroupRef(9, 0);
    const uint32_t pastTable = MakeLightGroupRef(7, 3);
    struct Case {
        const char* what;
        uint32_t channel;
        uint32_t groupRef;
        bool normal;
        bool exclusive;
    };
    const Case cases[] = {
        {"no group, default channel", 0, noGroup, true, false},
        {"no group, exclusive channel", 2, noGroup, true, true},
        {"switched-off channel wins over its group", 3, group0, false, false},
        {"group on", 0, group0, true, false},
        {"exclusive group", 0, group1, true, true},
        {"layer-driven group with its layer active", 0, layered, true, false},
        {"group of a unit that is not loaded", 0, notLoaded, false, false},
        {"group index past the table", 0, pastTable, false, false},
        {"reference with unit 0xFFFF means no group", 0, 0xFFFFu, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.IsLightEnabled(c.channel, c.groupRef), c.normal) << c.what;
    }
    manager.SetChannelEnabled(2, true, 0.0f, true);
    manager.SetLightGroupEnabled(group1, true, 0.0f, true);
    manager.SetLightGroupExclusive(layered, true); // a layer-driven group cannot be made exclusive
    EXPECT_EQ(manager.GetExclusiveChannelCount(), 1u);
    EXPECT_EQ(manager.GetExclusiveGroupCount(), 1u);
    manager.Update(0.0f, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(manager.IsLightEnabled(c.channel, c.groupRef), c.exclusive) << "exclusive: " << c.what;
    }
    // Switching the exclusive channel off leaves exclusive mode to the group.
    manager.SetChannelEnabled(2, false, 0.0f, true);
    EXPECT_EQ(manager.GetExclusiveChannelCount(), 0u);
    manager.RemoveLightGroups(7);
    EXPECT_EQ(manager.GetExclusiveGroupCount(), 0u);
    EXPECT_FALSE(manager.IsExclusiveMode());
}

TEST(LightManagerTest, LayerModesFollowTheLayerWord) {
    LightManager manager;
    GroupTable table(3);
    for (uint32_t i = 0; i < 3; ++i) {
        table.defs[i].flags = qel::LightGroupFlag_LayerDriven;
        table.defs[i].layerMode = int32_t(i);
        table.defs[i].layerCount = 3;
        table.defs[i].layers[0] = 4;
        table.defs[i].layers[1] = 5;
        table.defs[i].layers[2] = 6;
    }
    manager.CreateLightGroups(7, table.Table());
    struct Case {
        int32_t layer;
        bool active;
        uint32_t word;
        bool any;
        bool none;
        bool all;
    };
    const Case cases[] = {
        {9, true, 0, false, true, false}, // a layer no group lists
        {4, true, 1, true, false, false},  {6, true, 5, true, false, false},
        {5, true, 7, true, false, true},   {4, false, 6, true, false, false},
        {5, false, 4, true, false, false}, {6, false, 0, false, true, false},
    };
    for (const Case& c : cases) {
        manager.SetLightGroupSwitch(table.Table(), c.layer, c.active);
        EXPECT_EQ(table.defs[2].layerWord, c.word) << c.layer;
        EXPECT_EQ(manager.IsLightGroupOn(MakeLightGroupRef(7, 0)), c.any) << c.word;
        EXPECT_EQ(manager.IsLightGroupOn(MakeLightGroupRef(7, 1)), c.none) << c.word;
        EXPECT_EQ(manager.IsLightGroupOn(MakeLightGroupRef(7, 2)), c.all) << c.word;
        EXPECT_FLOAT_EQ(manager.GetLightGroupOnValue(MakeLightGroupRef(7, 2)), c.all ? 1.0f : 0.0f);
    }
    // Switching a layer-driven group is ignored.
    manager.SetLightGroupEnabled(MakeLightGroupRef(7, 0), false, 0.0f, false);
    EXPECT_FLOAT_EQ(manager.FindGroupState(MakeLightGroupRef(7, 0))->on.GetValue(), 1.0f);
}

TEST(LightManagerTest, GroupFadeKeepsLightsUntilTheValueReachesZero) {
    LightManager manager;
    GroupTable table(2);
    table.defs[1].initiallyOn = 0;
    table.defs[1].initialIntensity = 0.5f;
    manager.CreateLightGroups(7, table.Table());
    const uint32_t group0 = MakeLightGroupRef(7, 0);
    EXPECT_TRUE(manager.IsLightGroupOn(group0));
    EXPECT_FALSE(manager.IsLightGroupOn(MakeLightGroupRef(7, 1)));
    EXPECT_FLOAT_EQ(table.defs[1].intensity, 0.5f);

    manager.SetLightGroupEnabled(group0, false, 10.0f, false);
    manager.Update(5.0f, 0);
    EXPECT_FLOAT_EQ(table.defs[0].onValue, 0.5f);
    EXPECT_TRUE(manager.IsLightGroupOn(group0));
    EXPECT_TRUE(manager.IsLightGroupFadingOut(group0));
    manager.Update(5.0f, 0);
    EXPECT_FALSE(manager.IsLightGroupOn(group0));
    EXPECT_FALSE(manager.IsLightGroupFadingOut(group0));

    manager.SetLightGroupRangeScale(group0, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(manager.GetLightGroupRangeScale(group0), 0.25f);
    manager.ResetLightGroup(group0, 0.0f);
    manager.Update(0.0f, 0);
    EXPECT_TRUE(manager.IsLightGroupOn(group0));
    EXPECT_FLOAT_EQ(manager.GetLightGroupRangeScale(group0), 1.0f);
}

TEST(LightManagerTest, SavedLightStateRoundTripsPerUnit) {
    qel::SetMainUnit(7, "main");
    std::vector<uint8_t> mainRecord;
    std::vector<uint8_t> otherRecord;
    {
        LightManager manager;
        GroupTable mainTable(2);
        GroupTable otherTable(1);
        manager.CreateLightGroups(7, mainTable.Table());
        manager.CreateLightGroups(8, otherTable.Table());
        // Nothing changed yet but channel 19, which is off by design.
        EXPECT_EQ(manager.CountSavedLightState(7), qel::SavedLightHeaderSize + qel::SavedLightEntrySize);
        EXPECT_EQ(manager.CountSavedLightState(8), qel::SavedLightHeaderSize);
        manager.SetLightGroupEnabled(MakeLightGroupRef(7, 1), false, 0.0f, false);
        manager.SetLightGroupIntensityScale(MakeLightGroupRef(7, 1), 0.5f, 0.0f);
        manager.SetLightGroupRangeScale(MakeLightGroupRef(8, 0), 0.75f, 0.0f);
        manager.SetChannelRangeScale(4, 0.25f, 0.0f);
        manager.SetChannelEnabled(5, false, 0.0f, false);

        // Main unit: its group and the two channels (channel 19 is off by design and saved too).
        mainRecord.resize(manager.CountSavedLightState(7));
        EXPECT_EQ(mainRecord.size(), qel::SavedLightHeaderSize + 4 * qel::SavedLightEntrySize);
        ASSERT_TRUE(manager.WriteSavedLightState(7, mainRecord.data(), mainRecord.size()));
        // Another unit: only its group.
        otherRecord.resize(manager.CountSavedLightState(8));
        EXPECT_EQ(otherRecord.size(), qel::SavedLightHeaderSize + qel::SavedLightEntrySize);
        ASSERT_TRUE(manager.WriteSavedLightState(8, otherRecord.data(), otherRecord.size()));
        EXPECT_FALSE(manager.WriteSavedLightState(8, otherRecord.data(), otherRecord.size() - 1));
    }
    LightManager manager;
    GroupTable mainTable(2);
    GroupTable otherTable(1);
    manager.CreateLightGroups(7, mainTable.Table());
    manager.CreateLightGroups(8, otherTable.Table());
    ASSERT_TRUE(manager.ApplySavedLightState(mainRecord.data(), mainRecord.size()));
    ASSERT_TRUE(manager.ApplySavedLightState(otherRecord.data(), otherRecord.size()));
    manager.Update(0.0f, 0);
    EXPECT_FALSE(manager.IsLightGroupOn(MakeLightGroupRef(7, 1)));
    EXPECT_FLOAT_EQ(manager.GetLightGroupIntensityScale(MakeLightGroupRef(7, 1)), 0.5f);
    EXPECT_TRUE(manager.IsLightGroupOn(MakeLightGroupRef(7, 0)));
    EXPECT_FLOAT_EQ(manager.GetLightGroupRangeScale(MakeLightGroupRef(8, 0)), 0.75f);
    EXPECT_FLOAT_EQ(manager.GetChannelRangeScale(4), 0.25f);
    EXPECT_FALSE(manager.IsChannelOn(5));

    // A record of a unit that is not the main unit: its channel entries are ignored.
    manager.ResetChannels(0.0f);
    std::vector<uint8_t> forged = mainRecord;
    const uint32_t otherUnit = 8;
    std::memcpy(forged.data() + 16, &otherUnit, sizeof(otherUnit));
    ASSERT_TRUE(manager.ApplySavedLightState(forged.data(), forged.size()));
    EXPECT_FLOAT_EQ(manager.GetChannelRangeScale(4), 1.0f);
    EXPECT_TRUE(manager.IsChannelOn(5));
    qel::SetMainUnit(-1, "");
}

TEST(LightManagerTest, DamagedRecordsAndTablesAreRefusedWithALogLine) {
    LightLogCapture log;
    LightManager manager;
    GroupTable table(1);
    manager.CreateLightGroups(7, table.Table());

    // A saved record whose count runs past its bytes.
    uint8_t record[qel::SavedLightHeaderSize + qel::SavedLightEntrySize] = {};
    const uint32_t unit = 7;
    const uint32_t count = 2;
    std::memcpy(record + 16, &unit, 4);
    std::memcpy(record + 20, &count, 4);
    const uint32_t kind = qel::SavedLightKind_Group;
    std::memcpy(record + 24, &kind, 4);
    EXPECT_FALSE(manager.ApplySavedLightState(record, sizeof(record)));
    EXPECT_FALSE(manager.ApplySavedLightState(record, 10));
    EXPECT_TRUE(manager.IsLightGroupOn(MakeLightGroupRef(7, 0)));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("LightManager: Saved light record of unit 7 refused"), std::string::npos);

    // The level data's light-group table: inside its record, or running past it (the whole level data is
    // then refused when the unit loads).
    struct LevelWithGroups {
        qel::UnitLevelData header;
        qel::LightGroupDef defs[2];
    };
    auto level = std::make_unique<LevelWithGroups>();
    std::memset(static_cast<void*>(level.get()), 0, sizeof(LevelWithGroups));
    level->header.lightGroups = level->defs;
    level->header.lightGroupCount = 2;
    char error[160] = {};
    EXPECT_TRUE(qel::ValidateUnitLevelData(&level->header, level.get(), sizeof(LevelWithGroups), error,
                                           sizeof(error)));
    const qel::LightGroupTable read = qel::GetUnitLightGroupTable(&level->header);
    EXPECT_EQ(read.defs, level->defs);
    EXPECT_EQ(read.count, 2u);
    level->header.lightGroupCount = 3;
    EXPECT_FALSE(qel::ValidateUnitLevelData(&level->header, level.get(), sizeof(LevelWithGroups), error,
                                            sizeof(error)));
    EXPECT_NE(std::string(error).find("light-group table: 3 record(s) of 56 bytes run past"),
              std::string::npos)
        << error;
    EXPECT_EQ(qel::GetUnitLightGroupTable(nullptr).count, 0u);
}

struct RecordingNotifier : qel::ILightNotifier {
    uint32_t OnLightAdded(qel::LightInstance* light) override {
        added.push_back(light);
        return keepDark ? 1 : 0;
    }
    std::vector<qel::LightInstance*> added;
    bool keepDark = false;
};

TEST(LightManagerTest, RegistryKeepsLightsByKeyAndHidesUnitLights) {
    LightManager manager;
    RecordingNotifier notifier;
    manager.AddNotifier(&notifier);
    qel::lighttest::Definition def;
    def.Usable().Channel(3);
    qel::LightInstance first(def.Data());
    qel::LightInstance second(def.Data());
    manager.SetChannelEnabled(3, false, 0.0f, false);
    ASSERT_TRUE(manager.AddLight(&first, 11));
    EXPECT_FALSE(manager.AddLight(&second, 11)); // the key is taken
    ASSERT_TRUE(manager.AddLight(&second, 12));
    EXPECT_EQ(manager.FindLight(11), &first);
    EXPECT_EQ(first.GetKey(), 11u);
    EXPECT_NE(first.GetState() & qel::LightInstance::State_Disabled, 0); // its channel is off
    EXPECT_EQ(notifier.added.size(), 2u);

    qel::StreamUnit* unit = qel::StreamUnit::GetUnit(3);
    first.SetStreamUnit(unit);
    manager.SetUnitLightsHidden(unit, true);
    EXPECT_NE(first.GetState() & qel::LightInstance::State_UnitHidden, 0);
    EXPECT_EQ(second.GetState() & qel::LightInstance::State_UnitHidden, 0);

    manager.ShiftOrigin(qel::Vector3{1.0f, 2.0f, 3.0f});
    EXPECT_FLOAT_EQ(second.GetWorldTransform()[3].z, 3.0f);

    manager.RemoveLight(11);
    manager.RemoveLight(99); // unknown: nothing
    EXPECT_EQ(manager.FindLight(11), nullptr);
    EXPECT_EQ(manager.GetAllLights().GetCount(), 1u);
    manager.RemoveLight(12);
    manager.RemoveNotifier(&notifier);
}

} // namespace
