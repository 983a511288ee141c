#include "engine/stream/StreamLayerComponent.h"

#include "engine/stream/tests/StreamLayerTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

using layertest::BirthLevelInstance;
using layertest::LayersOf;
using layertest::TestLayer;
using layertest::TestUnitZone;

constexpr uint32_t ComponentZone = 60;

class StreamLayerComponentTest : public layertest::LayerWorldTest {};

TEST_F(StreamLayerComponentTest, BirthTakesTheSavedStateAndQueuedRequestsOverTheDefaults) {
    // Layer 0 active by default, layer 1 nothing by default but keeps its saved state, layer 2 loaded.
    TestUnitZone zone(ComponentZone,
                      {{true, false, false, 0}, {false, false, true, 0}, {false, true, false, 0}});
    StreamLayerManager* layers = GetStreamLayerManager();
    StreamLayerStateRecord saved;
    saved.placementId = StreamUnit::GetPlacementID(31);
    saved.count = 3;
    saved.active.SetBit(2, true); // layer 1
    saved.loaded.SetBit(2, true);
    saved.loaded.SetBit(3, true); // layer 2 would be kept only with keep-saved-state
    saved.active.SetBit(3, true);
    layers->StoreSavedState(saved);
    layers->QueueRequest(saved.placementId, 0, LayerRequest_Hide);

    Instance* level = BirthLevelInstance(ComponentZone, 31);
    const StreamLayerComponent* component = LayersOf(level);
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->IsLayerActive(1)) << "a layer that keeps its saved state keeps it";
    EXPECT_TRUE(component->IsLayerLoaded(2)) << "the others take their defaults";
    EXPECT_FALSE(component->IsLayerActive(2));
    EXPECT_TRUE(component->IsLayerLoaded(0)) << "a queued Hide over a default-active layer leaves it loaded";
    EXPECT_FALSE(component->IsLayerActive(0));
    EXPECT_TRUE(component->IsLayerActive(StreamLayer_Default));
    EXPECT_EQ(layers->FindSavedState(saved.placementId), nullptr) << "the saved state moved into the set";
    EXPECT_EQ(layers->FindRequestRow(saved.placementId), nullptr);
    EXPECT_EQ(layers->GetLiveLayerSetCount(), 1);

    // Removal stores the set again (layer -1 untouched) and gives the live count back.
    StreamLayerComponent::RemoveFrom(level);
    EXPECT_EQ(layers->GetLiveLayerSetCount(), 0);
}

TEST_F(StreamLayerComponentTest, ShutdownMovesTheSetToTheSavedStatesAndClearsItsLayers) {
    TestUnitZone zone(ComponentZone, {{true, true, false, 0}, {false, true, false, 0}});
    Instance* level = BirthLevelInstance(ComponentZone, 32);
    StreamLayerComponent* component = LayersOf(level);
    component->Shutdown();
    EXPECT_NE(component->GetFlags() & StreamLayerComponent::Flag_ShutDown, 0);
    const StreamLayerStateRecord* saved =
        GetStreamLayerManager()->FindSavedState(StreamUnit::GetPlacementID(32));
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->active.TestLayer(0));
    EXPECT_TRUE(saved->loaded.TestLayer(1));
    EXPECT_FALSE(component->IsLayerLoaded(0));
    EXPECT_FALSE(component->IsLayerActive(0));
    EXPECT_TRUE(component->IsLayerActive(StreamLayer_Default)) << "layer -1 stays";
}

TEST_F(StreamLayerComponentTest, ConditionGroupsMustAllHoldAndAlternativesWithinAGroupAreEnough) {
    // Layers 0 and 1 in group 0, layer 2 in group 1, layer 3 without a group.
    TestUnitZone zone(ComponentZone,
                      {{true, true, false, 0},
                       {false, false, false, 0},
                       {false, false, false, 1},
                       {false, false, false, -1}},
                      2);
    Instance* level = BirthLevelInstance(ComponentZone, 33);
    const StreamLayerComponent* component = LayersOf(level);
    struct Condition {
        uint16_t unit;
        int16_t layer;
    };
    struct Case {
        const char* name;
        std::vector<Condition> conditions;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"no conditions", {}, true},
        {"another unit only", {{34, 1}}, true},
        {"one group, one of two met", {{33, 1}, {33, 0}}, true},
        {"one group, none met", {{33, 1}}, false},
        {"two groups, one failed", {{33, 0}, {33, 2}}, false},
        {"a layer without group is skipped", {{33, 3}}, true},
        {"the wildcard unit applies", {{0xFFFF, 1}}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.conditions.size() * 4);
        for (size_t i = 0; i < c.conditions.size(); ++i) {
            std::memcpy(bytes.data() + 4 * i, &c.conditions[i].unit, 2);
            std::memcpy(bytes.data() + 4 * i + 2, &c.conditions[i].layer, 2);
        }
        EXPECT_EQ(component->EvaluateConditions(uint32_t(c.conditions.size()), bytes.data(),
                                                &StreamLayerComponent::IsLayerActive),
                  c.expected)
            << c.name;
    }
}

TEST_F(StreamLayerComponentTest, DeactivatingALayerKillsItsInstancesInTheSameUpdate) {
    TestUnitZone zone(ComponentZone, {{true, true, false, 0}, {true, true, false, 0}});
    Instance* level = BirthLevelInstance(ComponentZone, 35);
    StreamLayerManager* layers = GetStreamLayerManager();
    layers->UpdateFrame(0);
    ObjectInstanceBirthParams params(0u, 35);
    params.SetUniqueID(0x5500);
    Instance* spawned = params.Birth();
    ASSERT_NE(spawned, nullptr);
    layers->RegisterLayerInstance(spawned, level->GetUniqueID(), 1);
    layers->RegisterLayerInstance(spawned, level->GetUniqueID(), 0);
    layers->DeactivateUnitLayer(35, 1);
    layers->UpdateFrame(0);
    EXPECT_EQ(layers->GetLayerInstanceCount(), 1u) << "only layer 1's entry went";
    EXPECT_TRUE(layers->TakeLayerDeactivated());
    Instance::ProcessRemovalQueues(false, false);
    EXPECT_EQ(Instance::FindByUniqueID(0x5500), nullptr);
}

TEST_F(StreamLayerComponentTest, PendingLayersAreAppliedOnceAndEqualSetsOnlyClearTheByte) {
    TestUnitZone zone(ComponentZone, {{false, true, false, 0}});
    Instance* level = BirthLevelInstance(ComponentZone, 36);
    StreamLayerComponent* component = LayersOf(level);
    const StreamLayerComponent::LayerSet* set = component->GetLayerSet();
    ASSERT_NE(set->activeNotify, 0) << "initialisation changed the active set";
    ApplyAllPendingLayers();
    EXPECT_EQ(set->activeNotify, 0);
    // Activating and hiding again: the byte is set, the sets end equal to the copy, nothing to switch.
    component->ApplyRequest(0, LayerRequest_Activate);
    component->ApplyRequest(0, LayerRequest_Hide);
    EXPECT_NE(set->activeNotify, 0);
    int64_t unlimited = 0;
    component->Update(&unlimited);
    EXPECT_EQ(set->activeNotify, 0) << "the update's light switch step consumed it";
    EXPECT_FALSE(component->IsLayerActive(0));
}

TEST_F(StreamLayerComponentTest, AnEmptyPoolGivesAnEmptyIterator) {
    StreamLayerComponentIterator it;
    StreamLayerComponentIterator::Begin(&it);
    EXPECT_TRUE(it.IsEnd());
    TestUnitZone zone(ComponentZone, {{true, true, false, 0}});
    BirthLevelInstance(ComponentZone, 37);
    BirthLevelInstance(ComponentZone, 38);
    int visited = 0;
    for (StreamLayerComponentIterator::Begin(&it); !it.IsEnd(); it.Next()) {
        ++visited;
    }
    EXPECT_EQ(visited, 2);
}

} // namespace
} // namespace qel

namespace qel {
namespace {

TEST(StreamLayerTableCheckTest, AUnitZoneWhoseLayerTableRunsPastItsSectionIsRefused) {
    struct Case {
        const char* name;
        uint32_t count;
        bool accepted;
    };
    for (const Case& c : {Case{"an empty table", 0, true}, Case{"five layers without entries", 5, false},
                          Case{"more layers than a set holds", 400, false}}) {
        ashdata::ZoneSectionBuilder builder(70, "unit");
        std::string table(UnitLayerTable::Size, '\0');
        std::memcpy(table.data() + UnitLayerTable::Count, &c.count, 4);
        builder.AddTypeData("unit", table);
        builder.Build();
        std::vector<uint64_t> storage(builder.BuiltSize() / 8 + 1);
        auto* base = reinterpret_cast<uint8_t*>(storage.data());
        builder.RelocateInto(base);
        uint8_t* record = nullptr;
        std::memcpy(&record, base, sizeof(record));
        std::string error;
        EXPECT_EQ(CheckZoneRecord(record, base, builder.BuiltSize(), &error), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_NE(error.find("\"unit\" layer count"), std::string::npos) << c.name << ": " << error;
        }
    }
}

} // namespace
} // namespace qel
