// A unit whose zone layer places objects of other zones, brought up through the stream system: the zones the
// layer's object references name are requested once the layer has arrived, the stream-layer component counts
// them as pending until they load, and unloading the layer releases them, which also ends the wait for a
// zone that never came.
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/StreamLayerComponent.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/tests/StreamTestSupport.h"
#include "tools/ashdata/UnitZoneBuilder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qel {
namespace {

// The sample data's prop: an object zone without references of its own.
constexpr uint32_t PropZone = 3;
// A zone ID that no zone-list line names: a request for it is never answered.
constexpr uint32_t UnlistedZone = 4000;
constexpr const char* UnitName = "layerref_unit";
constexpr const char* ZoneLayerName = "layerref_props";

class StreamLayerZoneRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        Instance::ResetZoneItemGIDs();
        SetInstanceBirthServices({});
        PlacementManager::Get().Reset();
        GetStreamLayerManager()->Reset();
    }
    void TearDown() override {
        m_world.reset();
        PlacementManager::Get().Reset();
        GetStreamLayerManager()->Reset();
        for (uint32_t i = 0; i < uint32_t(Instance::RemovalStep::Count); ++i) {
            Instance::SetRemovalStep(Instance::RemovalStep(i), nullptr);
        }
        Instance::SetZoneRelease(nullptr);
        SetInstanceBirthServices({});
        ComponentManagerController::ResetForTests();
        InstanceArray::Get().Clear();
    }

    // Loads a unit whose one layer (layer 0, neither loaded nor active by default) carries a zone layer with
    // an object reference to each of the zones; answers the unit's stream-layer component.
    StreamLayerComponent* LoadUnit(const std::vector<uint32_t>& referencedZones) {
        m_unitId = ashdata::FirstPatchUnitID();
        m_world = std::make_unique<streamtest::SampleStreamWorld>([&](const std::string& folder) {
            std::vector<ashdata::UnitZoneBuilder> units;
            units.emplace_back(m_unitId, UnitName);
            ashdata::UnitLayerSpec props;
            props.name = "props";
            units[0].AddUnitLayer(props);
            ashdata::ZoneLayerBuilder layer;
            for (size_t i = 0; i < referencedZones.size(); ++i) {
                layer.AddObjectRef(referencedZones[i], 0x100 + i);
            }
            units[0].AddZoneLayer(ZoneLayerName, {{uint16_t(m_unitId), 0}}, layer);
            std::string error;
            ASSERT_TRUE(ashdata::WriteUnitPatch(folder, units, &error)) << error;
        });
        StreamUnit* unit = StreamLoadLevel(UnitName);
        EXPECT_NE(unit, nullptr);
        EXPECT_TRUE(m_world->Settle());
        Instance* level = Instance::FindByUniqueID(StreamUnit::GetPlacementID(m_unitId));
        StreamLayerComponent* component =
            level != nullptr ? Instance::GetComponentUnchecked<StreamLayerComponent>(level) : nullptr;
        if (component != nullptr) {
            EXPECT_NE(component->GetZoneLayers(), nullptr) << "the unit's zone has a zone layer";
        }
        return component;
    }

    // Layer updates, zone requests and file loads until nothing moves any more.
    void Step() {
        for (int i = 0; i < 3; ++i) {
            GetStreamLayerManager()->UpdateFrame(0);
            ObjectZoneManager::Get()->ProcessRequests(false);
            EXPECT_TRUE(m_world->Settle());
        }
        GetStreamLayerManager()->UpdateFrame(0);
    }

    // The zone layer's bit in one of the record's sets.
    static bool Has(const StreamLayerBits& bits) { return bits.TestBit(0); }

    uint32_t m_unitId = 0;
    std::unique_ptr<streamtest::SampleStreamWorld> m_world;
};

TEST_F(StreamLayerZoneRefTest, ReferencedZonesAreRequestedWithTheLayerAndPendingUntilTheyLoad) {
    StreamLayerComponent* component = LoadUnit({PropZone, PropZone});
    ASSERT_NE(component, nullptr);
    const StreamLayerComponent::ZoneLayerRecord* record = component->GetZoneLayers();
    ASSERT_NE(record, nullptr);
    ObjectZoneManager* zones = ObjectZoneManager::Get();

    // The unit layer is off: the zone layer and its references stay away.
    Step();
    EXPECT_FALSE(Has(record->loadRequested));
    EXPECT_EQ(record->pendingZoneRequests, 0);
    EXPECT_EQ(zones->FindRequest(PropZone), nullptr);

    // Activating the unit layer brings the zone layer; once its file is in, its references are requested
    // with the component as their callback, one per reference, and the layer is shown.
    GetStreamLayerManager()->ActivateUnitLayer(m_unitId, 0);
    GetStreamLayerManager()->UpdateFrame(0);
    EXPECT_TRUE(Has(record->loadRequested));
    ASSERT_TRUE(m_world->Settle());
    ASSERT_TRUE(Has(record->loaded)) << "the layer's file arrived";
    EXPECT_EQ(record->pendingZoneRequests, 0) << "nothing is requested before the update";
    GetStreamLayerManager()->UpdateFrame(0);
    EXPECT_TRUE(Has(record->referencesRequested));
    EXPECT_TRUE(Has(record->shown));
    EXPECT_EQ(record->pendingZoneRequests, 2);
    EXPECT_EQ(zones->GetWaitingCallbackCount(PropZone, true), 2u);
    EXPECT_TRUE(component->IsBusy()) << "the referenced zones are still loading";

    // The zone arrives: both waits end and the component is idle.
    Step();
    EXPECT_TRUE(zones->IsZoneLoaded(PropZone));
    EXPECT_EQ(record->pendingZoneRequests, 0);
    EXPECT_EQ(zones->GetWaitingCallbackCount(PropZone, true), 0u);
    EXPECT_FALSE(component->IsBusy());
}

TEST_F(StreamLayerZoneRefTest, UnloadingTheLayerReleasesItsZonesAndEndsTheWaitForOneThatNeverCame) {
    StreamLayerComponent* component = LoadUnit({PropZone, UnlistedZone});
    ASSERT_NE(component, nullptr);
    const StreamLayerComponent::ZoneLayerRecord* record = component->GetZoneLayers();
    ASSERT_NE(record, nullptr);
    ObjectZoneManager* zones = ObjectZoneManager::Get();

    GetStreamLayerManager()->ActivateUnitLayer(m_unitId, 0);
    Step();
    ASSERT_TRUE(Has(record->shown));
    EXPECT_TRUE(zones->IsZoneLoaded(PropZone));
    EXPECT_EQ(record->pendingZoneRequests, 1) << "the unlisted zone never answers";
    EXPECT_EQ(zones->GetWaitingCallbackCount(UnlistedZone, true), 1u);
    EXPECT_TRUE(component->IsBusy());

    // Deactivating the unit layer hides and unloads the zone layer in one update: the release takes the
    // component's callback back from the zone that never came, which ends that wait.
    GetStreamLayerManager()->DeactivateUnitLayer(m_unitId, 0);
    GetStreamLayerManager()->UpdateFrame(0);
    EXPECT_FALSE(Has(record->shown));
    EXPECT_FALSE(Has(record->loadRequested));
    EXPECT_FALSE(Has(record->referencesRequested));
    EXPECT_EQ(record->pendingZoneRequests, 0);
    EXPECT_EQ(zones->GetWaitingCallbackCount(UnlistedZone, true), 0u);
    EXPECT_FALSE(component->IsBusy());

    // The prop zone's request goes with the release, and the layer's file with its last reference.
    Step();
    EXPECT_FALSE(zones->IsZoneLoaded(PropZone));
    EXPECT_EQ(zones->FindRequest(PropZone), nullptr);
    EXPECT_EQ(record->pendingZoneRequests, 0);
    const ObjectZoneSharedData* shared = component->GetInstance()->GetObjectZone()->GetSharedData();
    EXPECT_EQ(shared->GetStreamLayerData(0), nullptr);
    EXPECT_EQ(ResolveEntry::Find(shared->GetStreamLayerPath(0).c_str()), nullptr);
}

TEST_F(StreamLayerZoneRefTest, ALayerUnloadedBeforeItsFileArrivesIsNotTakenLater) {
    StreamLayerComponent* component = LoadUnit({PropZone});
    ASSERT_NE(component, nullptr);
    const StreamLayerComponent::ZoneLayerRecord* record = component->GetZoneLayers();
    ASSERT_NE(record, nullptr);
    const ObjectZoneSharedData* shared = component->GetInstance()->GetObjectZone()->GetSharedData();
    const std::string path = shared->GetStreamLayerPath(0);

    GetStreamLayerManager()->ActivateUnitLayer(m_unitId, 0);
    GetStreamLayerManager()->UpdateFrame(0);
    ASSERT_TRUE(Has(record->loadRequested));
    ASSERT_NE(ResolveEntry::Find(path.c_str()), nullptr) << "the layer's file is on its way";
    GetStreamLayerManager()->DeactivateUnitLayer(m_unitId, 0);
    GetStreamLayerManager()->UpdateFrame(0);
    EXPECT_FALSE(Has(record->loadRequested));

    Step();
    EXPECT_FALSE(Has(record->loaded)) << "the component no longer waits for the layer";
    EXPECT_EQ(shared->GetStreamLayerData(0), nullptr);
    EXPECT_EQ(ResolveEntry::Find(path.c_str()), nullptr);
    EXPECT_EQ(record->pendingZoneRequests, 0);
    EXPECT_EQ(ObjectZoneManager::Get()->FindRequest(PropZone), nullptr) << "no references were requested";
}

} // namespace
} // namespace qel
