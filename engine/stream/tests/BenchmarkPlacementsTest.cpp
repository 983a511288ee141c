// The benchmark level of the sample data brought up in process through the stream units, the placement
// queue and the stream layers, and taken down again as the return to the menus does.
#include "engine/files/FileSystemChain.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/StreamLayerComponent.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/tests/StreamTestSupport.h"
#include "tools/ashdata/SampleBenchmarkContent.h"

#include <chrono>
#include <gtest/gtest.h>

namespace qel {
namespace {

using ashdata::SampleBenchmarkContent;

class BenchmarkPlacementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        Instance::ResetZoneItemGIDs();
        Instance::InstallObjectLibraryHooks();
        SetInstanceBirthServices({});
        PlacementManager::Get().Reset();
        GetStreamLayerManager()->Reset();
    }
    void TearDown() override {
        PlacementManager::Get().Reset();
        GetStreamLayerManager()->Reset();
        for (uint32_t i = 0; i < uint32_t(Instance::RemovalStep::Count); ++i) {
            Instance::SetRemovalStep(Instance::RemovalStep(i), nullptr);
        }
        Instance::SetZoneRelease(nullptr);
        Instance::SetRemovalsCompleteCallback(nullptr);
        SetInstanceBirthServices({});
        ComponentManagerController::ResetForTests();
        InstanceArray::Get().Clear();
    }
    // Frames of the file system, the zone manager, the unit loader and the streaming step until done says
    // so (false at the deadline).
    template <class Done> static bool StreamUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            GetMultiFileSystem()->Update();
            ObjectZoneManager::Get()->ProcessRequests(false);
            StreamUnit::Pump(false, false);
            StreamingStep(0, true, 0, true, false);
        }
        return true;
    }
};

TEST_F(BenchmarkPlacementsTest, TheBenchmarkLevelComesUpWithItsThreePropsAndLetsThemGoAgain) {
    streamtest::SampleStreamWorld world;
    // The game's start-up connections (after the mount, which starts the zone manager afresh).
    InstallPlacementManager();
    InstallStreamLayerComponents();
    StreamUnit* unit = StreamLoadLevel("dd_lantern_festival_010_benchmark");
    ASSERT_NE(unit, nullptr);
    const uint32_t unitId = unit->GetUnitID();
    Instance* level = nullptr;
    ASSERT_TRUE(StreamUntil([&] {
        level = Instance::FindByUniqueID(StreamUnit::GetPlacementID(unitId));
        return level != nullptr;
    })) << "the unit's level instance is born when the unit finishes loading";

    // The unit's layer table: one layer, loaded and active by default.
    const StreamLayerComponent* layers = Instance::GetComponentUnchecked<StreamLayerComponent>(level);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->GetLayerTableCount(), 1);
    EXPECT_STREQ(layers->GetLayerName(0), "sample_layer");
    EXPECT_TRUE(GetStreamLayerManager()->IsUnitLayerActive(unit, 0));

    // The three props, at their placement positions under their combined unique IDs.
    uint64_t ids[SampleBenchmarkContent::PlacementCount] = {};
    for (uint32_t i = 0; i < SampleBenchmarkContent::PlacementCount; ++i) {
        Instance::CombineUniqueID(&ids[i], level, SampleBenchmarkContent::PlacementKeys[i]);
    }
    ASSERT_TRUE(StreamUntil([&] {
        for (const uint64_t id : ids) {
            if (Instance::FindByUniqueID(id) == nullptr) {
                return false;
            }
        }
        return true;
    })) << "the props are born through the placement queue";
    for (uint32_t i = 0; i < SampleBenchmarkContent::PlacementCount; ++i) {
        const Instance* prop = Instance::FindByUniqueID(ids[i]);
        ASSERT_NE(prop->GetObjectZone(), nullptr);
        EXPECT_STREQ(prop->GetObjectZone()->GetName(), "sample_prop");
        const float* at = SampleBenchmarkContent::Positions[i];
        EXPECT_FLOAT_EQ(prop->m_position.x, level->m_position.x + at[0]) << i;
        EXPECT_FLOAT_EQ(prop->m_position.y, level->m_position.y + at[1]) << i;
        EXPECT_FLOAT_EQ(prop->m_position.z, level->m_position.z + at[2]) << i;
    }
    EXPECT_FALSE(PlacementManager::Get().HasQueuedPlacements(unitId, true));
    EXPECT_TRUE(ObjectZoneManager::Get()->IsZoneLoaded(SampleBenchmarkContent::PropZone));

    // The return to the menus dumps every unit: the props go with their level and the prop zone is
    // released.
    StreamUnit::DumpAll(0, false);
    ASSERT_TRUE(StreamUntil([&] {
        Instance::ProcessRemovalQueues(false, false);
        StreamUnit::FinishPendingDumps();
        for (const uint64_t id : ids) {
            if (Instance::FindByUniqueID(id) != nullptr) {
                return false;
            }
        }
        return !ObjectZoneManager::Get()->IsZoneLoaded(SampleBenchmarkContent::PropZone) &&
               ObjectZoneManager::Get()->FindRequest(SampleBenchmarkContent::PropZone) == nullptr;
    })) << "the props are destroyed and their zone released";
    EXPECT_EQ(PlacementManager::Get().GetZoneRequestCount(SampleBenchmarkContent::PropZone), 0u);
}

} // namespace
} // namespace qel
