// Fixtures of the stream-layer tests: unit zones with a "unit" layer table built in memory, level instances
// born from them with their stream-layer component, and the clean-up that leaves the instance table, the
// component pool, the zone manager and the layer manager empty again.
#pragma once

#include "engine/instance/tests/BornInstanceCleanup.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/StreamLayerComponent.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/StreamUnit.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qel::layertest {

// One layer of a test table: {active by default, loaded by default, keep saved state, group}.
struct TestLayer {
    bool active = false;
    bool loaded = false;
    bool keepSaved = false;
    int32_t group = 0;
};

// A unit zone whose "unit" type data is a layer table of the given layers (none: an empty table).
struct TestUnitZone {
    ashdata::ZoneSectionBuilder builder;
    std::unique_ptr<uint64_t[]> storage;
    std::vector<uint8_t> entries;
    std::vector<std::string> names;

    TestUnitZone(uint32_t zoneId, const std::vector<TestLayer>& layers, int32_t groupCount = 1)
        : builder(zoneId, "unit") {
        builder.AddTypeData("unit", std::string(UnitLayerTable::Size, '\0'));
        builder.Build();
        const uint32_t size = builder.BuiltSize();
        storage.reset(new uint64_t[size / 8 + 1]());
        auto* base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
        uint8_t* record = nullptr;
        std::memcpy(&record, base, sizeof(record));
        EXPECT_TRUE(ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, size));
        ObjectZoneManager::Get()->OnZoneFileLoaded(zoneId);
        // The table itself lives beside the section (the check above saw an empty one).
        entries.assign(layers.size() * UnitLayerTable::EntrySize + 8, 0);
        names.resize(layers.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            names[i] = "layer" + std::to_string(i);
            uint8_t* entry = entries.data() + i * UnitLayerTable::EntrySize;
            const char* name = names[i].c_str();
            std::memcpy(entry + UnitLayerTable::EntryName, &name, sizeof(name));
            std::memcpy(entry + UnitLayerTable::EntryGroup, &layers[i].group, 4);
            entry[UnitLayerTable::EntryActiveByDefault] = layers[i].active;
            entry[UnitLayerTable::EntryLoadedByDefault] = layers[i].loaded;
            entry[UnitLayerTable::EntryKeepSavedState] = layers[i].keepSaved;
        }
        auto* table = static_cast<uint8_t*>(const_cast<void*>(
            ObjectZoneManager::Get()->FindLoadedZone(zoneId)->FindTypeData(HashTypeName("unit"))));
        const uint32_t count = uint32_t(layers.size());
        const uint8_t* first = entries.data();
        std::memcpy(table + UnitLayerTable::Count, &count, 4);
        std::memcpy(table + UnitLayerTable::GroupCount, &groupCount, 4);
        std::memcpy(table + UnitLayerTable::Entries, &first, sizeof(first));
    }
};

// Births the level instance of a unit from its zone, with its stream-layer component.
inline Instance* BirthLevelInstance(uint32_t zoneId, uint32_t unitId) {
    ObjectInstanceBirthParams params(zoneId, int32_t(unitId));
    params.SetUniqueID(StreamUnit::GetPlacementID(unitId));
    Instance* level = params.Birth();
    if (level != nullptr) {
        StreamLayerComponent::CreateFor(level);
    }
    return level;
}

inline StreamLayerComponent* LayersOf(const Instance* instance) {
    return Instance::GetComponentUnchecked<StreamLayerComponent>(instance);
}

// Destroys every stream-layer component (also those that other tests' instances left in the pool), then
// every instance of the table.
inline void ClearLayerWorld() {
    for (Instance* i = InstanceArray::Get().First(); i != nullptr; i = InstanceArray::Get().Next(i)) {
        StreamLayerComponent::RemoveFrom(i);
    }
    for (auto it = StreamLayerComponent::GetPool().Begin(); !it.IsEnd();
         it = StreamLayerComponent::GetPool().Begin()) {
        StreamLayerComponent::GetPool().DestroyComponent(it.Get());
    }
    ClearBornInstances();
}

class LayerWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        ClearLayerWorld();
        Instance::ResetZoneItemGIDs();
        Instance::ResetInitRegistries();
        ComponentManagerController::ResetForTests();
        SetInstanceBirthServices({});
        ObjectZoneManager::Reset();
        Instance::SetZoneRelease([](ObjectZoneRef* reference) { delete reference; });
        PlacementManager::Get().Reset();
        GetStreamLayerManager()->Reset();
        GetStreamLayerManager()->SetGlobalLayerCount(0);
        SetNetSessionQueries({});
    }
    void TearDown() override {
        ClearLayerWorld();
        PlacementManager::Get().Reset();
        GetStreamLayerManager()->Reset();
        GetStreamLayerManager()->SetGlobalLayerCount(0);
        SetNetSessionQueries({});
        Instance::SetZoneRelease(nullptr);
        SetInstanceBirthServices({});
        Instance::ResetInitRegistries();
        ComponentManagerController::ResetForTests();
        ObjectZoneManager::Reset();
    }
};

} // namespace qel::layertest
