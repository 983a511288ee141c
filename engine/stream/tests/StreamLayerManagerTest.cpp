#include "engine/stream/StreamLayerManager.h"

#include "engine/core/net/NetBitStream.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamLayerClock.h"
#include "engine/stream/tests/StreamLayerTestSupport.h"
#include "engine/stream/tests/StreamTestSupport.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

using layertest::BirthLevelInstance;
using layertest::LayersOf;
using layertest::TestLayer;
using layertest::TestUnitZone;

constexpr uint32_t LayerZone = 50;

// Layer 0 loaded and active by default, layer 1 loaded only, layer 2 neither.
std::vector<TestLayer> ThreeLayers() {
    return {{true, true, false, 0}, {false, true, false, 0}, {false, false, false, 0}};
}

class StreamLayerManagerTest : public layertest::LayerWorldTest {};

TEST_F(StreamLayerManagerTest, RequestsApplyToALiveLayerSetAtOnceOrWaitInARowUntilBirth) {
    TestUnitZone zone(LayerZone, ThreeLayers());
    StreamLayerManager* layers = GetStreamLayerManager();
    struct Case {
        uint8_t code;
        int32_t layer;
        bool loaded;
        bool active;
    };
    const Case cases[] = {
        {LayerRequest_Load, 2, true, false},        {LayerRequest_Activate, 2, true, true},
        {LayerRequest_Deactivate, 0, false, false}, {LayerRequest_Hide, 0, true, false},
        {LayerRequest_LoadAndHide, 0, true, false}, {LayerRequest_Load, 1, true, false},
        {LayerRequest_Activate, 1, true, true},     {LayerRequest_Hide, 1, true, false},
        {LayerRequest_Deactivate, 1, false, false}, {9, 0, true, true},
    };
    uint32_t unit = 100;
    for (const Case& c : cases) {
        for (const bool live : {true, false}) {
            ++unit;
            const PlacementHashKey placement = StreamUnit::GetPlacementID(unit);
            Instance* level = live ? BirthLevelInstance(LayerZone, unit) : nullptr;
            layers->RequestLayer(placement, c.layer, c.code);
            EXPECT_EQ(layers->FindRequestRow(placement) != nullptr, !live)
                << "code " << int(c.code) << " layer " << c.layer << (live ? " live" : " absent");
            if (!live) {
                level = BirthLevelInstance(LayerZone, unit);
                EXPECT_EQ(layers->FindRequestRow(placement), nullptr) << "the birth consumes the row";
            }
            ASSERT_NE(level, nullptr);
            const StreamLayerComponent* component = LayersOf(level);
            ASSERT_NE(component, nullptr);
            EXPECT_EQ(component->IsLayerLoaded(c.layer), c.loaded)
                << "code " << int(c.code) << " layer " << c.layer;
            EXPECT_EQ(component->IsLayerActive(c.layer), c.active)
                << "code " << int(c.code) << " layer " << c.layer;
            EXPECT_TRUE(component->IsLayerActive(StreamLayer_Default)) << "layer -1 stays";
        }
    }
}

TEST_F(StreamLayerManagerTest, QueuedRequestsMergeInTheirRow) {
    StreamLayerManager* layers = GetStreamLayerManager();
    struct Case {
        uint8_t first;
        uint8_t second;
        uint8_t stored;
    };
    const Case cases[] = {
        {LayerRequest_Hide, LayerRequest_Load, LayerRequest_LoadAndHide},
        {LayerRequest_Deactivate, LayerRequest_Load, LayerRequest_LoadAndHide},
        {LayerRequest_Activate, LayerRequest_Hide, LayerRequest_LoadAndHide},
        {LayerRequest_Load, LayerRequest_Hide, LayerRequest_LoadAndHide},
        {LayerRequest_Deactivate, LayerRequest_Hide, LayerRequest_Deactivate},
        {LayerRequest_LoadAndHide, LayerRequest_Hide, LayerRequest_LoadAndHide},
        {LayerRequest_Activate, LayerRequest_Load, LayerRequest_Activate},
        {LayerRequest_Hide, LayerRequest_Activate, LayerRequest_Activate},
        {LayerRequest_Load, LayerRequest_Deactivate, LayerRequest_Deactivate},
        {LayerRequest_Activate, LayerRequest_LoadAndHide, LayerRequest_LoadAndHide},
        {LayerRequest_Hide, 7, LayerRequest_Hide},
        {LayerRequest_None, 7, 7},
    };
    PlacementHashKey placement = 0x9000;
    for (const Case& c : cases) {
        ++placement;
        if (c.first != LayerRequest_None) {
            layers->QueueRequest(placement, 5, c.first);
        }
        layers->QueueRequest(placement, 5, c.second);
        const auto* row = layers->FindRequestRow(placement);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ((*row)[5], c.stored) << int(c.first) << " then " << int(c.second);
        EXPECT_EQ((*row)[4], 0) << "other layers stay empty";
    }
}

TEST_F(StreamLayerManagerTest, RequestsOutsideTheRowsAndSetsOrWithoutALayerSetChangeNothing) {
    TestUnitZone zone(LayerZone, ThreeLayers());
    TestUnitZone empty(LayerZone + 1, {});
    StreamLayerManager* layers = GetStreamLayerManager();
    ash::testing::FatalErrorRecorder recorder;

    layers->QueueRequest(0x77, -1, LayerRequest_Activate);
    layers->QueueRequest(0x77, -5, LayerRequest_Activate);
    EXPECT_EQ(layers->FindRequestRow(0x77), nullptr) << "negative layers are dropped quietly";
    EXPECT_TRUE(recorder.Lines().empty());
    layers->QueueRequest(0x77, 384, LayerRequest_Activate);
    EXPECT_EQ(layers->FindRequestRow(0x77), nullptr);
    ASSERT_EQ(recorder.Lines().size(), 1u);
    EXPECT_NE(recorder.Lines()[0].text.find("layer 384"), std::string::npos);
    layers->QueueRequest(0x77, 383, LayerRequest_Activate);
    ASSERT_NE(layers->FindRequestRow(0x77), nullptr) << "rows hold layer 383";

    Instance* level = BirthLevelInstance(LayerZone, 7);
    const StreamLayerComponent::LayerSet before = *LayersOf(level)->GetLayerSet();
    layers->RequestLayer(StreamUnit::GetPlacementID(7), 383, LayerRequest_Activate);
    EXPECT_EQ(recorder.Lines().size(), 2u) << "a set holds layers up to 382";
    EXPECT_TRUE(LayersOf(level)->GetLayerSet()->active == before.active);

    Instance* bare = BirthLevelInstance(LayerZone + 1, 8);
    ASSERT_NE(LayersOf(bare), nullptr);
    EXPECT_EQ(LayersOf(bare)->GetLayerSet(), nullptr) << "an empty layer table gives no layer set";
    layers->ActivateUnitLayer(8, 0);
    EXPECT_EQ(recorder.Lines().size(), 3u);
    EXPECT_NE(recorder.Lines()[2].text.find("no layer set"), std::string::npos);
    EXPECT_EQ(layers->FindRequestRow(StreamUnit::GetPlacementID(8)), nullptr);

    // On a co-op client nothing changes locally, and no row is kept.
    NetSessionQueries client;
    client.hasSession = [] { return true; };
    client.isSessionClient = [] { return true; };
    SetNetSessionQueries(client);
    layers->ActivateUnitLayer(7, 2);
    layers->ActivateUnitLayer(9, 2);
    EXPECT_FALSE(LayersOf(level)->IsLayerActive(2));
    EXPECT_EQ(layers->FindRequestRow(StreamUnit::GetPlacementID(9)), nullptr);
    EXPECT_TRUE(recorder.Dialogs().empty());
}

TEST_F(StreamLayerManagerTest, GlobalOperationsFollowTheirOneRule) {
    StreamLayerManager* layers = GetStreamLayerManager();
    layers->SetGlobalLayerCount(4);
    // Unloading an active layer changes nothing but marks it overridden and touched the first time.
    layers->ActivateGlobalLayer(1);
    layers->SetGlobalLayerCount(4); // keeps the touched bits, clears the rest
    EXPECT_TRUE(layers->GetGlobalTouched().TestLayer(1));
    EXPECT_FALSE(layers->GetGlobalOverride().TestLayer(1));
    EXPECT_FALSE(layers->IsGlobalLayerActive(1));
    layers->ActivateGlobalLayer(2);
    layers->UnloadGlobalLayer(2);
    EXPECT_TRUE(layers->IsGlobalLayerActive(2));
    EXPECT_TRUE(layers->GetGlobalLoaded().TestLayer(2));
    layers->UnloadGlobalLayer(3);
    EXPECT_TRUE(layers->GetGlobalOverride().TestLayer(3)) << "never requested: marked the first time";
    EXPECT_TRUE(layers->GetGlobalTouched().TestLayer(3));
    layers->UnloadGlobalLayer(4);
    layers->ActivateGlobalLayer(-1);
    EXPECT_FALSE(layers->GetGlobalTouched().TestLayer(4)) << "an index at the count does nothing";
    EXPECT_FALSE(layers->IsGlobalLayerActive(4));
    layers->LoadGlobalLayer(0);
    layers->HideGlobalLayer(0);
    EXPECT_TRUE(layers->GetGlobalLoaded().TestLayer(0));
    EXPECT_FALSE(layers->IsGlobalLayerActive(0));
    layers->DeactivateGlobalLayer(0);
    EXPECT_FALSE(layers->GetGlobalLoaded().TestLayer(0));
}

TEST_F(StreamLayerManagerTest, AGlobalLayerIsForcedOnAUnitThatLoadsLater) {
    streamtest::SampleStreamWorld world;
    TestUnitZone zone(LayerZone, ThreeLayers());
    StreamLayerManager* layers = GetStreamLayerManager();
    layers->SetGlobalLayerCount(3);
    layers->ActivateGlobalLayer(2);
    layers->LoadGlobalLayer(1);
    layers->HideGlobalLayer(1);
    layers->UpdateFrame(0);
    EXPECT_EQ(layers->GetRequestRowCount(), 0u) << "no unit is loaded";

    StreamUnit* unit = StreamLoadLevel("dd_lantern_festival_010_benchmark");
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(world.Settle());
    Instance* level = Instance::FindByUniqueID(StreamUnit::GetPlacementID(unit->GetUnitID()));
    if (level == nullptr) {
        level = BirthLevelInstance(LayerZone, unit->GetUnitID());
    }
    ASSERT_NE(level, nullptr);
    StreamLayerComponent* component = LayersOf(level);
    ASSERT_NE(component, nullptr);
    // Initialisation clears a loaded-but-hidden global layer; the update then asserts LoadAndHide.
    EXPECT_TRUE(component->IsLayerActive(2));
    EXPECT_FALSE(component->IsLayerLoaded(1));
    layers->UpdateFrame(0);
    EXPECT_TRUE(component->IsLayerLoaded(1));
    EXPECT_FALSE(component->IsLayerActive(1));
    // The state is asserted again on every update.
    component->ApplyRequest(2, LayerRequest_Deactivate);
    layers->UpdateFrame(0);
    EXPECT_TRUE(component->IsLayerActive(2));
}

int g_ticks = 0;
uint64_t FakeTicks() {
    g_ticks += 10;
    return uint64_t(g_ticks);
}

TEST_F(StreamLayerManagerTest, TheBudgetedUpdateResumesOnTheNextCall) {
    TestUnitZone zone(LayerZone, ThreeLayers());
    std::vector<Instance*> levels;
    for (uint32_t unit = 11; unit <= 14; ++unit) {
        levels.push_back(BirthLevelInstance(LayerZone, unit));
        ASSERT_NE(levels.back(), nullptr);
    }
    StreamLayerManager* layers = GetStreamLayerManager();
    auto pending = [&] {
        int count = 0;
        for (Instance* level : levels) {
            const StreamLayerComponent::LayerSet* set = LayersOf(level)->GetLayerSet();
            count += (set->activeChanged != 0 || set->loadedChanged != 0) ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(pending(), 4) << "initialisation left every set changed";
    // Each reading moves the counter by 10 microseconds: a budget of 35 runs out after a step.
    g_ticks = 0;
    SetStreamTimeStampReader(&FakeTicks, 1);
    std::vector<int> left;
    for (int call = 0; call < 8 && pending() != 0; ++call) {
        EXPECT_TRUE(layers->Update(35)) << "a budget that runs out reports busy";
        left.push_back(pending());
    }
    SetStreamTimeStampReader(nullptr, 0);
    ASSERT_GE(left.size(), 2u) << "the work took more than one call";
    EXPECT_EQ(left.back(), 0);
    for (size_t i = 1; i < left.size(); ++i) {
        EXPECT_LT(left[i], left[i - 1]) << "each call goes on where the last one stopped";
    }
    EXPECT_FALSE(layers->Update(0)) << "without a budget the update runs to completion";
}

TEST_F(StreamLayerManagerTest, KillingLayerInstancesKeepsTheOthersAndTheRegistryHasRoomFor399) {
    StreamLayerManager* layers = GetStreamLayerManager();
    std::vector<Instance*> spawned;
    for (uint64_t id = 1; id <= 3; ++id) {
        ObjectInstanceBirthParams params(0u, 3);
        params.SetUniqueID(0x700 + id);
        spawned.push_back(params.Birth());
        ASSERT_NE(spawned.back(), nullptr);
    }
    layers->RegisterLayerInstance(spawned[0], 0xAA, 4);
    layers->RegisterLayerInstance(spawned[1], 0xAA, 5);
    layers->RegisterLayerInstance(spawned[2], 0xAA, 4);
    layers->KillLayerInstances(0xAA, 4);
    Instance::ProcessRemovalQueues(false, false);
    EXPECT_EQ(Instance::FindByUniqueID(0x701), nullptr);
    EXPECT_EQ(Instance::FindByUniqueID(0x703), nullptr);
    EXPECT_NE(Instance::FindByUniqueID(0x702), nullptr);
    ASSERT_EQ(layers->GetLayerInstanceCount(), 1u);
    EXPECT_EQ(layers->GetLayerInstance(0).layer, 5);

    for (uint32_t i = 1; i < StreamLayerManager::LayerInstanceCapacity; ++i) {
        layers->RegisterLayerInstance(nullptr, 0xBB, int32_t(i));
    }
    EXPECT_EQ(layers->GetLayerInstanceCount(), 399u);
    layers->RegisterLayerInstance(nullptr, 0xBB, 1000);
    EXPECT_EQ(layers->GetLayerInstanceCount(), 399u) << "the 400th registration is dropped";
}

int g_frames = 0;
TEST_F(StreamLayerManagerTest, WaitsSettleAtOnceForAbsentUnitsAndPumpForLoadingOnes) {
    streamtest::SampleStreamWorld world;
    TestUnitZone zone(LayerZone, ThreeLayers());
    StreamLayerManager* layers = GetStreamLayerManager();
    std::vector<bool> indicator;
    static std::vector<bool>* s_indicator = &indicator;
    StreamLayerManager::SetStreamingIndicatorHook([](bool shown) { s_indicator->push_back(shown); });

    layers->WaitForUnit(77);
    layers->ProcessWaits();
    EXPECT_EQ(layers->GetWaitResultCount(), 1u);
    EXPECT_FALSE(layers->GetUnitWaitResult(77)) << "a unit that is not resident is settled, not ready";
    EXPECT_TRUE(indicator.empty()) << "nothing was pumped";

    StreamUnit* unit = StreamLoadLevel("dd_lantern_festival_010_benchmark");
    ASSERT_NE(unit, nullptr);
    static streamtest::SampleStreamWorld* s_world = &world;
    static uint32_t s_unit = unit->GetUnitID();
    g_frames = 0;
    StreamGameHooks hooks;
    hooks.loadingFrame = [] {
        ++g_frames;
        s_world->Settle();
        if (StreamUnit::FindLoaded(s_unit) != nullptr &&
            Instance::FindByUniqueID(StreamUnit::GetPlacementID(s_unit)) == nullptr) {
            BirthLevelInstance(LayerZone, s_unit);
        }
    };
    SetStreamGameHooks(hooks);
    layers->WaitForUnit(unit->GetUnitID());
    layers->WaitForUnitLayer(unit->GetUnitID(), 0);
    layers->WaitForUnitLayer(unit->GetUnitID(), 2);
    layers->ProcessWaits();
    EXPECT_GE(g_frames, 1) << "the loading unit was waited for with loading frames";
    EXPECT_TRUE(layers->GetUnitWaitResult(unit->GetUnitID()));
    EXPECT_TRUE(layers->GetUnitLayerWaitResult(unit->GetUnitID(), 0));
    EXPECT_FALSE(layers->GetUnitLayerWaitResult(unit->GetUnitID(), 2)) << "an inactive layer is not ready";
    EXPECT_EQ(indicator, (std::vector<bool>{true, false}));
    EXPECT_EQ(layers->GetWaitCount(), 0u);

    // A wait that can never settle ends, not ready, once the shell stops running.
    hooks.loadingFrame = nullptr;
    hooks.isShellRunning = [] { return false; };
    SetStreamGameHooks(hooks);
    layers->WaitForInstance(0xDEAD);
    layers->ProcessWaits();
    EXPECT_EQ(layers->GetWaitResultCount(), 1u);
    for (uint32_t i = 0; i < 40; ++i) {
        layers->WaitForUnit(77);
    }
    EXPECT_EQ(layers->GetWaitCount(), 32u) << "a full wait list drops the new entry";
    layers->ProcessWaits();
    StreamLayerManager::SetStreamingIndicatorHook(nullptr);
}

TEST_F(StreamLayerManagerTest, SaveRestoreAndReplicationCarryTheSameLayerStates) {
    TestUnitZone zone(LayerZone, ThreeLayers());
    StreamLayerManager* layers = GetStreamLayerManager();
    layers->SetGlobalLayerCount(2);
    layers->ActivateGlobalLayer(1);
    Instance* live = BirthLevelInstance(LayerZone, 21);
    layers->ActivateUnitLayer(21, 2);
    layers->DeactivateUnitLayer(21, 0);
    StreamLayerStateRecord kept;
    kept.placementId = StreamUnit::GetPlacementID(22);
    kept.count = 3;
    kept.active.SetBit(0, true);
    kept.active.SetBit(2, true);
    kept.loaded.SetBit(0, true);
    kept.loaded.SetBit(2, true);
    kept.loaded.SetBit(3, true);
    layers->StoreSavedState(kept);

    std::vector<uint8_t> record(layers->GetLayerStatesSaveSize());
    ASSERT_EQ(record.size(), 2 * StreamLayerStateRecordSize + LayerStatesSave::Records);
    ASSERT_TRUE(layers->SaveLayerStates(record.data(), record.size()));
    std::vector<uint8_t> rows(layers->GetRequestRowsSaveSize());
    layers->QueueRequest(0x4242, 3, LayerRequest_Hide);
    rows.resize(layers->GetRequestRowsSaveSize());
    ASSERT_TRUE(layers->SaveRequestRows(rows.data(), rows.size()));

    // Replication: the full state travels to a duplicate and arrives equal.
    const StreamLayerComponent::LayerSet liveSet = *LayersOf(live)->GetLayerSet();
    NetBitStream stream;
    layers->WriteDataSets(stream, true);
    StreamLayerManager duplicate(NetObject::Role_Duplicate);
    layertest::ClearLayerWorld(); // the live placement is gone on the receiving side
    ASSERT_TRUE(duplicate.ReadDataSets(stream, true));
    ASSERT_EQ(duplicate.GetSavedStateCount(), 2u);
    const StreamLayerStateRecord* arrived = duplicate.FindSavedState(StreamUnit::GetPlacementID(21));
    ASSERT_NE(arrived, nullptr);
    EXPECT_TRUE(arrived->active == liveSet.active);
    EXPECT_TRUE(arrived->loaded == liveSet.loaded);
    EXPECT_EQ(arrived->count, 3);
    const StreamLayerStateRecord* other = duplicate.FindSavedState(kept.placementId);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->loaded == kept.loaded);

    // Restore into a fresh manager state; the placement born again gets its restored layers, layer -1 set.
    layers->Reset();
    layers->SetGlobalLayerCount(2);
    ASSERT_TRUE(layers->RestoreLayerStates(record.data(), record.size()));
    ASSERT_TRUE(layers->RestoreRequestRows(rows.data(), rows.size()));
    EXPECT_TRUE(layers->IsGlobalLayerActive(1));
    ASSERT_NE(layers->FindRequestRow(0x4242), nullptr);
    EXPECT_EQ((*layers->FindRequestRow(0x4242))[3], LayerRequest_Hide);
    EXPECT_EQ(layers->GetSavedStateCount(), 2u);
    ASSERT_NE(layers->FindSavedState(StreamUnit::GetPlacementID(21)), nullptr);
    EXPECT_TRUE(layers->FindSavedState(StreamUnit::GetPlacementID(21))->active == liveSet.active);
}

TEST_F(StreamLayerManagerTest, DamagedRecordsAndStreamsChangeNothing) {
    StreamLayerManager* layers = GetStreamLayerManager();
    std::vector<uint8_t> record(LayerStatesSave::Records + StreamLayerStateRecordSize, 0);
    struct Case {
        const char* name;
        int32_t count;
        size_t size;
    };
    const Case cases[] = {
        {"count past the data", 2, record.size()},
        {"negative count", -1, record.size()},
        {"shorter than the header", 0, LayerStatesSave::Records - 1},
    };
    for (const Case& c : cases) {
        ash::testing::FatalErrorRecorder recorder;
        std::memcpy(record.data() + LayerStatesSave::Count, &c.count, 4);
        EXPECT_FALSE(layers->RestoreLayerStates(record.data(), c.size)) << c.name;
        EXPECT_EQ(recorder.Dialogs().size(), 1u) << c.name;
        EXPECT_EQ(layers->GetSavedStateCount(), 0u) << c.name;
    }
    std::vector<uint8_t> rows(RequestRowsSave::Rows + RequestRowsSave::RowSize, 0);
    for (const int32_t count : {2, -3}) {
        ash::testing::FatalErrorRecorder recorder;
        std::memcpy(rows.data() + RequestRowsSave::Count, &count, 4);
        EXPECT_FALSE(layers->RestoreRequestRows(rows.data(), rows.size())) << count;
        EXPECT_EQ(recorder.Dialogs().size(), 1u);
    }
    EXPECT_EQ(layers->GetRequestRowCount(), 0u);

    // A stream that ends inside its second record applies the first and nothing of the second.
    StreamLayerStateRecord a;
    a.placementId = 0x51;
    a.count = 1;
    a.loaded.SetBit(1, true);
    StreamLayerStateRecord b = a;
    b.placementId = 0x52;
    layers->StoreSavedState(a);
    layers->StoreSavedState(b);
    NetBitStream full;
    layers->WriteDataSets(full, true);
    StreamLayerManager duplicate(NetObject::Role_Duplicate);
    NetBitStream cut(full.GetData().data(), full.GetBitCount() - 200);
    EXPECT_FALSE(duplicate.ReadDataSets(cut, true));
    EXPECT_EQ(duplicate.GetSavedStateCount(), 1u);
}

struct GraphStart {
    const void* graph;
    uint32_t unit;
    PlacementHashKey placement;
    uint32_t flags;
};
std::vector<GraphStart> g_graphs;
bool g_secondVariantActive = false;

TEST_F(StreamLayerManagerTest, TimeOfDayLayersAndStateGraphsFollowTheUnitsLevelData) {
    streamtest::SampleStreamWorld world;
    TestUnitZone zone(LayerZone, ThreeLayers());
    StreamLayerManager* layers = GetStreamLayerManager();
    StreamUnit* unit = StreamLoadLevel("dd_lantern_festival_010_benchmark");
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(world.Settle());
    ASSERT_NE(unit->GetLevelData(), nullptr);
    Instance* level = Instance::FindByUniqueID(StreamUnit::GetPlacementID(unit->GetUnitID()));
    if (level == nullptr) {
        level = BirthLevelInstance(LayerZone, unit->GetUnitID());
    }
    StreamLayerComponent* component = LayersOf(level);
    ASSERT_NE(component, nullptr);
    // The test writes the unit's time-of-day fields into its loaded level data.
    auto* data = const_cast<UnitLevelData*>(unit->GetLevelData());
    const int32_t first[] = {0, 1};
    const int32_t second[] = {1, 0};
    const int32_t extra[] = {2};
    StreamLayerManager::TimeOfDayServices timeOfDay;
    timeOfDay.firstLayers = first;
    timeOfDay.secondLayers = second;
    timeOfDay.variantCount = 2;
    timeOfDay.extraLayers = extra;
    timeOfDay.extraCount = 1;
    timeOfDay.isActiveTimeOfDay = [](int32_t variant) { return variant == 1 && g_secondVariantActive; };
    layers->SetTimeOfDayServices(timeOfDay);

    data->timeOfDayFlags = 0;
    layers->ApplyTimeOfDayStreaming(unit);
    EXPECT_TRUE(component->IsLayerActive(0)) << "disabled: nothing changes";
    data->timeOfDayFlags = UnitTimeOfDay_Enabled;
    g_secondVariantActive = false;
    layers->ApplyTimeOfDayStreaming(unit);
    EXPECT_FALSE(component->IsLayerLoaded(0)) << "no active variant: every variant's layers are deactivated";
    EXPECT_FALSE(component->IsLayerLoaded(1));
    EXPECT_TRUE(component->IsLayerActive(2)) << "the extra layer of index 0";
    g_secondVariantActive = true;
    layers->ApplyTimeOfDayStreaming(unit);
    EXPECT_TRUE(component->IsLayerActive(0));
    EXPECT_TRUE(component->IsLayerActive(1));

    // The time-of-day layer list: layer 2 switched with time of day 9.
    const uint32_t ids[] = {4, 9};
    UnitTimeOfDayLayer entry{};
    entry.layer = 2;
    entry.timeOfDayIds = ids;
    entry.timeOfDayIdCount = 2;
    data->timeOfDayLayers = &entry;
    data->timeOfDayLayerCount = 1;
    layers->ApplyTimeOfDayLayers(9, false);
    EXPECT_FALSE(component->IsLayerActive(2));
    layers->ApplyTimeOfDayLayers(5, true);
    EXPECT_FALSE(component->IsLayerActive(2)) << "another time of day leaves it";
    data->timeOfDayLayers = nullptr;
    data->timeOfDayLayerCount = 0;

    // The world-state graph starts for the unit with its level placement and flags 2.
    static const int graph = 0;
    data->worldStateGraph = &graph;
    g_graphs.clear();
    StreamLayerManager::GraphServices graphs;
    graphs.startGraph = [](const void* g, uint32_t u, PlacementHashKey p, uint32_t f) {
        g_graphs.push_back({g, u, p, f});
    };
    layers->SetGraphServices(graphs);
    layers->ProcessWorldState(unit);
    ASSERT_EQ(g_graphs.size(), 1u);
    EXPECT_EQ(g_graphs[0].graph, &graph);
    EXPECT_EQ(g_graphs[0].unit, unit->GetUnitID());
    EXPECT_EQ(g_graphs[0].placement, level->GetUniqueID());
    EXPECT_EQ(g_graphs[0].flags, 2u);
    data->worldStateGraph = nullptr;
    layers->ProcessWorldState(unit);
    layers->ProcessLocalState(unit, 0);
    layers->ProcessLocalState(unit, 0x1234);
    EXPECT_EQ(g_graphs.size(), 1u) << "no graph, no checkpoint: nothing starts";
    layers->SetGraphServices({});
    layers->SetTimeOfDayServices({});
    data->timeOfDayFlags = 0;
}

TEST(StreamLayerStateTest, LayerBitsHoldLayersMinusOneTo382) {
    struct Case {
        int32_t layer;
        int32_t bit;
    };
    for (const Case& c :
         {Case{-2, -1}, Case{-1, 0}, Case{0, 1}, Case{62, 63}, Case{63, 64}, Case{382, 383}, Case{383, -1}}) {
        EXPECT_EQ(StreamLayerBits::BitOf(c.layer), c.bit) << c.layer;
    }
    StreamLayerBits bits;
    bits.SetBit(64, true);
    EXPECT_EQ(bits.words[1], 1u);
    EXPECT_TRUE(bits.TestLayer(63));
    bits.SetBit(384, true);
    EXPECT_FALSE(bits.TestBit(384));
}

} // namespace
} // namespace qel
