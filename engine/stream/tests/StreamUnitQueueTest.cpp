// The request queue, the keep pass and the level load's stamps on units written by ashdata: "unit_alpha"
// has a signal to "unit_beta" (loaded with it) and names "unit_delta" as a neighbour; "unit_gamma" stands
// alone.
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/tests/StreamTestSupport.h"
#include "tools/ashdata/UnitZoneBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel {
namespace {

struct QueueUnits {
    uint32_t alpha = ashdata::FirstPatchUnitID();
    uint32_t beta = alpha + 1;
    uint32_t gamma = alpha + 2;
    uint32_t delta = alpha + 3;

    void Write(const std::string& folder) const {
        std::vector<ashdata::UnitZoneBuilder> units;
        units.emplace_back(alpha, "unit_alpha");
        ashdata::UnitSignalSpec toBeta;
        toBeta.entryId = 1;
        toBeta.targetUnitId = uint16_t(beta);
        toBeta.targetName = "unit_beta";
        toBeta.targetEntryId = 2;
        units.back().AddSignal(toBeta);
        units.back().AddNeighbour(uint16_t(delta));
        units.emplace_back(beta, "unit_beta");
        ashdata::UnitSignalSpec toAlpha;
        toAlpha.entryId = 2;
        toAlpha.targetUnitId = uint16_t(alpha);
        toAlpha.targetName = "unit_alpha";
        toAlpha.targetEntryId = 1;
        toAlpha.listFlags = 0;
        units.back().AddSignal(toAlpha);
        units.emplace_back(gamma, "unit_gamma");
        units.emplace_back(delta, "unit_delta");
        std::string error;
        ASSERT_TRUE(ashdata::WriteUnitPatch(folder, units, &error)) << error;
    }
};

uint32_t QueueUnitsInUse() {
    uint32_t used = 0;
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        used += StreamUnit::GetUnit(i)->GetState() != StreamUnit::State_Free ? 1 : 0;
    }
    return used;
}

// The level load stamps the main unit, the units its signals lead to and its neighbours; the keep pass
// dumps the rest through the queue and frees their records; the linked unit arrives behind the signal.
TEST(StreamUnitQueueTest, TheLevelLoadKeepsItsStampedUnitsAndDumpsTheOthersThroughTheQueue) {
    const QueueUnits ids;
    streamtest::SampleStreamWorld world([&](const std::string& folder) { ids.Write(folder); });
    StreamUnit* gamma = STREAM_LevelLoadAndInit("unit_gamma", 0);
    ASSERT_NE(gamma, nullptr);
    // A neighbour loaded before the level load is kept by it.
    StreamUnit* delta = StreamLoadLevel("unit_delta");
    ASSERT_NE(delta, nullptr);
    ASSERT_TRUE(world.Settle());
    ASSERT_EQ(delta->GetState(), StreamUnit::State_Loaded);

    StreamUnit* alpha = STREAM_LevelLoadAndInit("unit_alpha", 0);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(GetMainUnitID(), int32_t(ids.alpha));
    EXPECT_EQ(alpha->GetGenerationStamp(), GetStreamGeneration());
    EXPECT_EQ(delta->GetGenerationStamp(), GetStreamGeneration()) << "a neighbour is stamped";
    EXPECT_EQ(StreamUnit::FindByID(ids.gamma, false), nullptr) << "the unstamped unit is dumped and freed";
    EXPECT_EQ(GetStreamRequestCount(), 0u);
    StreamUnit* beta = StreamUnit::FindByName("unit_beta");
    ASSERT_NE(beta, nullptr) << "the unit behind the loading signal is requested";
    ASSERT_TRUE(world.Settle());
    EXPECT_EQ(beta->GetState(), StreamUnit::State_Loaded);
    EXPECT_EQ(beta->GetUnitFlags() & StreamUnit::UnitFlag_WasMain, 0) << "a linked load is not main";
    EXPECT_NE(alpha->GetUnitFlags() & StreamUnit::UnitFlag_WasMain, 0);
    EXPECT_EQ(QueueUnitsInUse(), 3u);

    // Moving into the linked unit keeps the unit its signal leads back to; the neighbour goes.
    ASSERT_EQ(StreamSetMainUnitAndMove(ids.beta, 0), beta);
    EXPECT_EQ(GetMainUnitID(), int32_t(ids.beta));
    EXPECT_EQ(GetPreviousMainUnitID(), int32_t(ids.alpha));
    EXPECT_EQ(StreamUnit::FindLoaded(ids.alpha), alpha);
    EXPECT_EQ(StreamUnit::FindByID(ids.delta, false), nullptr);
    EXPECT_EQ(QueueUnitsInUse(), 2u);
}

// The queue keeps order, drops what comes beyond 32 entries, and resolves dumps against loads.
TEST(StreamUnitQueueTest, TheQueueKeepsOrderDropsBeyondItsCapacityAndCancelsOpposingRequests) {
    const QueueUnits ids;
    streamtest::SampleStreamWorld world([&](const std::string& folder) { ids.Write(folder); });
    for (uint32_t i = 0; i < StreamRequestCapacity + 3; ++i) {
        StreamQueueLoadByName(500 + i);
    }
    ASSERT_EQ(GetStreamRequestCount(), StreamRequestCapacity);
    for (uint32_t i = 0; i < StreamRequestCapacity; ++i) {
        EXPECT_EQ(GetStreamRequest(i)->unitId, 500 + i);
        EXPECT_EQ(GetStreamRequest(i)->kind, StreamRequest::Kind_Load);
    }
    // A full queue takes no dump either; unknown units are dropped when the queue is worked.
    StreamQueueDump(510, true);
    EXPECT_EQ(GetStreamRequestCount(), StreamRequestCapacity);
    StreamProcessQueue(true, false);
    EXPECT_EQ(GetStreamRequestCount(), 0u);
    // A dump of a unit with a queued load cancels the load and queues nothing.
    StreamQueueLoadByName(600);
    StreamQueueLoadByName(601);
    StreamQueueDump(600, true);
    ASSERT_EQ(GetStreamRequestCount(), 1u);
    EXPECT_FALSE(StreamIsLoadQueued(600));
    EXPECT_TRUE(StreamIsLoadQueued(601));
    StreamProcessQueue(false, true);
    EXPECT_EQ(GetStreamRequestCount(), 0u) << "dropLoads empties the loads";

    // A resident unit: a dump is queued once; a load of it then cancels the dump that has not started
    // and, the unit being resident, queues nothing. A focus unit is never queued for a dump.
    StreamUnit* gamma = STREAM_LevelLoadAndInit("unit_gamma", 0);
    ASSERT_NE(gamma, nullptr);
    StreamQueueDump(ids.gamma, true);
    StreamQueueDump(ids.gamma, true);
    ASSERT_EQ(GetStreamRequestCount(), 1u);
    EXPECT_EQ(GetStreamRequest(0)->kind, StreamRequest::Kind_Dump);
    EXPECT_TRUE(gamma->IsDumpQueued());
    StreamQueueLoad(ids.gamma, 0, 0);
    EXPECT_EQ(GetStreamRequestCount(), 0u);
    SetStreamFocusCount(1);
    GetStreamFocus(0)->unitId = ids.gamma;
    StreamQueueDump(ids.gamma, true);
    EXPECT_EQ(GetStreamRequestCount(), 0u);
    SetStreamFocusCount(0);

    // The keep pass goes from the last record to the first.
    StreamUnit* delta = StreamLoadLevel("unit_delta");
    ASSERT_NE(delta, nullptr);
    ASSERT_TRUE(world.Settle());
    AdvanceStreamGeneration();
    StreamKeepPass();
    ASSERT_EQ(GetStreamRequestCount(), 2u);
    EXPECT_EQ(GetStreamRequest(0)->unitId, ids.delta);
    EXPECT_EQ(GetStreamRequest(1)->unitId, ids.gamma);
    StreamProcessQueue(true, false);
    EXPECT_EQ(QueueUnitsInUse(), 0u);
}

// While a unit's dump has begun and its instances are still going, nothing is born into it; once the dump
// ends its record is free and births are allowed again.
TEST(StreamUnitQueueTest, ABirthIntoAUnitWhoseDumpHasBegunIsRefused) {
    const QueueUnits ids;
    streamtest::SampleStreamWorld world([&](const std::string& folder) { ids.Write(folder); });
    InstallStreamBirthCheck();
    StreamUnit* gamma = STREAM_LevelLoadAndInit("unit_gamma", 0);
    ASSERT_NE(gamma, nullptr);
    ASSERT_NE(gamma->GetLevelInstance(), nullptr) << "the level instance is born";
    StreamUnit* delta = StreamLoadLevel("unit_delta");
    ASSERT_TRUE(world.Settle());
    ASSERT_NE(delta->GetLevelInstance(), nullptr);

    // An instance kept for its messages waits in the main removal queue: the dump stops after its begin.
    Instance* waiting = delta->GetLevelInstance();
    waiting->SetStateFlags(Instance::ISF_KEEP_FOR_MESSAGES);
    waiting->Kill();
    StreamQueueDump(ids.gamma, false);
    StreamProcessQueue(false, false);
    ASSERT_EQ(GetStreamRequestCount(), 1u);
    EXPECT_EQ(GetStreamRequest(0)->started, 1);
    EXPECT_TRUE(StreamIsUnitBeingDumped(ids.gamma));
    EXPECT_FALSE(StreamMayBirthInUnit(ids.gamma));
    EXPECT_TRUE(StreamMayBirthInUnit(ids.delta));
    EXPECT_EQ(gamma->GetState(), StreamUnit::State_Loaded) << "the dump has not ended";
    ObjectInstanceBirthParams params(ids.gamma, int32_t(ids.gamma));
    bool notReady = true;
    Instance* born = nullptr;
    EXPECT_FALSE(PlacementManager::Get().BirthNow(0, &params, &notReady, &born));
    EXPECT_EQ(born, nullptr);
    EXPECT_FALSE(notReady);

    // The next call resumes the same dump; once the waiting instance goes, the dump ends.
    StreamProcessQueue(false, false);
    EXPECT_TRUE(StreamIsUnitBeingDumped(ids.gamma));
    waiting->ClearStateFlags(Instance::ISF_KEEP_FOR_MESSAGES);
    StreamProcessQueue(true, false);
    EXPECT_EQ(GetStreamRequestCount(), 0u);
    EXPECT_EQ(StreamUnit::FindByID(ids.gamma, false), nullptr);
    EXPECT_TRUE(StreamMayBirthInUnit(ids.gamma));
}

} // namespace
} // namespace qel
