#include "engine/stream/PlacementManager.h"

#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/StreamLayerClock.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using qel::PlacementManager;

void ClearPlacementTable() {
    for (Instance* i = InstanceArray::Get().First(); i != nullptr; i = InstanceArray::Get().Next(i)) {
        i->UnregisterFromActivation();
        delete i->m_objectRef;
        i->m_objectRef = nullptr;
        delete i->m_birthParams;
        i->m_birthParams = nullptr;
    }
    InstanceArray::Get().Clear();
}

// An object zone built in memory and filed with the zone manager (its file "loaded").
struct PlacedObjectZone {
    ashdata::ZoneSectionBuilder builder;
    std::unique_ptr<uint64_t[]> storage;
    PlacedObjectZone(uint32_t id, int32_t spawnKind, float spawn, float despawn) : builder(id, "object") {
        builder.SetObjectFlags(0);
        builder.Build();
        const uint32_t size = builder.BuiltSize();
        storage.reset(new uint64_t[size / 8 + 1]());
        auto* base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
        uint8_t* record = nullptr;
        std::memcpy(&record, base, sizeof(record));
        uint8_t* objectData = nullptr;
        std::memcpy(&objectData, record + qel::ZoneRecord_ObjectData, sizeof(objectData));
        std::memcpy(objectData + qel::ObjectData_SpawnKind, &spawnKind, 4);
        std::memcpy(objectData + qel::ObjectData_SpawnDistance, &spawn, 4);
        std::memcpy(objectData + qel::ObjectData_DespawnDistance, &despawn, 4);
        EXPECT_TRUE(qel::ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, size));
        qel::ObjectZoneManager::Get()->OnZoneFileLoaded(id);
    }
};

// An "objectref" record {local matrix, gid, key at +88, descriptor at +96} and its descriptor.
struct PlacementRecordFixture {
    alignas(16) uint8_t record[112] = {};
    alignas(8) uint8_t descriptor[64] = {};
    PlacementRecordFixture(uint64_t key, uint32_t zoneId, float x, float y, float z) {
        const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        std::memcpy(record, matrix, sizeof(matrix));
        std::memcpy(record + qel::ZoneComponentRecord_Key, &key, 8);
        const uint8_t* pointer = descriptor;
        std::memcpy(record + qel::ZoneComponentRecord_Descriptor, &pointer, 8);
        std::memcpy(descriptor + qel::ObjectRefDescriptor_ZoneId, &zoneId, 4);
    }
};

int g_fakeTicks = 0;
int g_ticksPerRead = 0;
uint64_t FakeStamp() {
    g_fakeTicks += g_ticksPerRead;
    return uint64_t(g_fakeTicks);
}

std::vector<PlacementManager::Focus> g_focuses;
uint32_t TestFocuses(PlacementManager::Focus* out, uint32_t max) {
    uint32_t n = 0;
    for (; n < g_focuses.size() && n < max; ++n) {
        out[n] = g_focuses[n];
    }
    return n;
}

bool g_client = false;

class PlacementManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        Instance::ResetZoneItemGIDs();
        Instance::ResetInitRegistries();
        qel::ComponentManagerController::ResetForTests();
        SetInstanceBirthServices({});
        qel::ObjectZoneManager::Reset();
        Instance::SetZoneRelease([](qel::ObjectZoneRef* reference) { delete reference; });
        PlacementManager::Get().Reset();
        PlacementManager::Services services;
        services.getFocuses = &TestFocuses;
        PlacementManager::Get().SetServices(services);
        g_focuses.clear();
        g_client = false;
        qel::NetSessionQueries session;
        session.hasSession = [] { return g_client; };
        session.isSessionClient = [] { return g_client; };
        qel::SetNetSessionQueries(session);
        ObjectInstanceBirthParams ownerParams(0u, 7);
        ownerParams.SetUniqueID(0x5151);
        ownerParams.SetPosition({100.0f, 200.0f, 0.0f, 0.0f});
        owner = ownerParams.Birth();
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override {
        PlacementManager::Get().Reset();
        PlacementManager::Get().SetServices({});
        qel::SetNetSessionQueries({});
        qel::SetStreamTimeStampReader(nullptr, 0);
        ClearPlacementTable();
        Instance::SetZoneRelease(nullptr);
        SetInstanceBirthServices({});
        Instance::ResetInitRegistries();
        qel::ComponentManagerController::ResetForTests();
        qel::ObjectZoneManager::Reset();
    }
    bool Queue(const PlacementRecordFixture& p, bool allowBirth) {
        uint64_t key = 0;
        std::memcpy(&key, p.record + qel::ZoneComponentRecord_Key, 8);
        uint64_t id = 0;
        Instance::CombineUniqueID(&id, owner, key);
        return PlacementManager::Get().QueueObjectPlacement(id, nullptr, p.record, 7, 7, owner,
                                                            {1.0f, 1.0f, 1.0f, 0.0f}, allowBirth);
    }
    Instance* owner = nullptr;
};

TEST_F(PlacementManagerTest, PlacementsWaitForTheirSharedZoneAndAreBornByTheStreamingStep) {
    PlacementManager& queue = PlacementManager::Get();
    PlacementRecordFixture a(11, 3, 1.0f, 2.0f, 3.0f);
    PlacementRecordFixture b(12, 3, -5.0f, 0.0f, 0.0f);
    PlacementRecordFixture noZone(13, 0, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(Queue(noZone, true)) << "a placement without a zone ID is deleted";
    ASSERT_TRUE(Queue(a, true));
    ASSERT_TRUE(Queue(b, true));
    EXPECT_EQ(queue.GetZoneWaitCount(), 2u);
    EXPECT_EQ(queue.GetZoneRequestCount(3), 2u) << "both placements count on one request of the zone";

    // The zone's data are not there: a birth reports "not ready" and the placements stay queued.
    uint64_t idA = 0;
    Instance::CombineUniqueID(&idA, owner, 11);
    bool notReady = false;
    Instance* born = nullptr;
    EXPECT_FALSE(queue.BirthNow(idA, queue.FindQueuedBirth(idA, false, false), &notReady, &born));
    EXPECT_TRUE(notReady);
    EXPECT_FALSE(queue.ProcessQueue(0, false) && queue.GetReadyCount() != 0);
    EXPECT_EQ(queue.GetZoneWaitCount(), 2u);
    EXPECT_TRUE(queue.HasQueuedPlacements(7, false));

    PlacedObjectZone zone(3, 0, 0.0f, 0.0f);
    queue.OnZoneLoaded(3);
    EXPECT_EQ(queue.GetZoneWaitCount(), 0u);
    EXPECT_EQ(queue.GetReadyCount(), 2u) << "placements released by their zone wait for the streaming step";
    EXPECT_FALSE(queue.ProcessQueue(0, false));
    EXPECT_EQ(queue.GetReadyCount(), 0u);
    EXPECT_FALSE(queue.HasQueuedPlacements(7, true));

    struct Expect {
        uint64_t key;
        float x, y, z;
    };
    for (const Expect& e : {Expect{11, 101.0f, 202.0f, 3.0f}, Expect{12, 95.0f, 200.0f, 0.0f}}) {
        uint64_t id = 0;
        Instance::CombineUniqueID(&id, owner, e.key);
        Instance* instance = Instance::FindByUniqueID(id);
        ASSERT_NE(instance, nullptr) << e.key;
        EXPECT_FLOAT_EQ(instance->m_position.x, e.x);
        EXPECT_FLOAT_EQ(instance->m_position.y, e.y);
        EXPECT_FLOAT_EQ(instance->m_position.z, e.z);
    }
    EXPECT_EQ(queue.GetZoneRequestCount(3), 0u) << "born placements give their zone requests back";
    // A second queueing of a born placement births nothing new.
    EXPECT_TRUE(Queue(a, true));
    EXPECT_EQ(queue.GetReadyCount(), 1u);
    EXPECT_EQ(queue.GetZoneRequestCount(3), 1u);
    EXPECT_TRUE(queue.RemovePlacement(idA));
    EXPECT_EQ(queue.GetZoneRequestCount(3), 0u) << "a removed placement gives its zone request back";
    EXPECT_FALSE(queue.RemovePlacement(idA));
}

TEST_F(PlacementManagerTest, ALoadedZoneBirthsAtOnceOnlyWhenAllowed) {
    PlacementManager& queue = PlacementManager::Get();
    PlacedObjectZone zone(3, 0, 0.0f, 0.0f);
    queue.OnZoneLoaded(3);
    PlacementRecordFixture now(21, 3, 0.0f, 0.0f, 0.0f);
    PlacementRecordFixture later(22, 3, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Queue(now, true));
    ASSERT_TRUE(Queue(later, false));
    EXPECT_EQ(queue.GetReadyCount(), 1u);
    uint64_t id = 0;
    Instance::CombineUniqueID(&id, owner, 21);
    EXPECT_NE(Instance::FindByUniqueID(id), nullptr);
    Instance::CombineUniqueID(&id, owner, 22);
    EXPECT_EQ(Instance::FindByUniqueID(id), nullptr);
    EXPECT_TRUE(queue.IsQueued(id));
}

TEST_F(PlacementManagerTest, BirthsAreSpreadOverStepsByTheBudget) {
    PlacementManager& queue = PlacementManager::Get();
    PlacedObjectZone zone(3, 0, 0.0f, 0.0f);
    queue.OnZoneLoaded(3);
    std::vector<std::unique_ptr<PlacementRecordFixture>> records;
    for (uint64_t key = 1; key <= 5; ++key) {
        records.push_back(std::make_unique<PlacementRecordFixture>(key, 3, float(key), 0.0f, 0.0f));
        ASSERT_TRUE(Queue(*records.back(), false));
    }
    // Every reading of the counter moves it by 30 microseconds: a 50-microsecond budget is spent after the
    // second birth of a step.
    g_fakeTicks = 0;
    g_ticksPerRead = 30;
    qel::SetStreamTimeStampReader(&FakeStamp, 1);
    std::vector<std::pair<bool, size_t>> steps;
    while (queue.GetReadyCount() != 0 && steps.size() < 10) {
        const bool busy = queue.ProcessQueue(50, false);
        steps.emplace_back(busy, queue.GetReadyCount());
    }
    const std::vector<std::pair<bool, size_t>> expected = {{true, 3}, {true, 1}, {false, 0}};
    EXPECT_EQ(steps, expected) << "two births a step, the budget spent after the second";
    EXPECT_FALSE(queue.ProcessQueue(50, false)) << "nothing is left";
    // Forced, the budget does not count.
    records.push_back(std::make_unique<PlacementRecordFixture>(9, 3, 0.0f, 0.0f, 0.0f));
    records.push_back(std::make_unique<PlacementRecordFixture>(10, 3, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Queue(*records[5], false));
    ASSERT_TRUE(Queue(*records[6], false));
    EXPECT_FALSE(queue.ProcessQueue(50, true));
    EXPECT_EQ(queue.GetReadyCount(), 0u);
}

TEST_F(PlacementManagerTest, DistanceStreamedSpawnsFollowTheFocus) {
    PlacementManager& queue = PlacementManager::Get();
    // Spawn within 10 units, despawn beyond 10 + 5.
    PlacedObjectZone zone(4, 1, 10.0f, 5.0f);
    queue.OnZoneLoaded(4);
    PlacementRecordFixture p(31, 4, 0.0f, 0.0f, 0.0f); // at the owner's position (100, 200, 0)
    ASSERT_TRUE(Queue(p, true));
    ASSERT_EQ(queue.GetSpawnSlotCount(), 1u);
    EXPECT_EQ(queue.GetReadyCount(), 0u);
    uint64_t id = 0;
    Instance::CombineUniqueID(&id, owner, 31);
    EXPECT_TRUE(queue.IsSlotWaiting(id));

    struct Step {
        float x;
        bool born;
    };
    const Step steps[] = {{140.0f, false}, {108.0f, true},  {112.0f, true},
                          {116.0f, false}, {113.0f, false}, {109.0f, true}};
    for (const Step& step : steps) {
        g_focuses = {{{step.x, 200.0f, 0.0f, 0.0f}, 0}};
        queue.ProcessQueue(0, false);
        Instance::ProcessRemovalQueues(false, false);
        EXPECT_EQ(queue.GetSpawnSlot(0)->born != 0, step.born) << "focus at x " << step.x;
        EXPECT_EQ(Instance::FindByUniqueID(id) != nullptr, step.born) << "focus at x " << step.x;
    }
    // A focus that counts only for network objects does not bring the spawn in.
    queue.RemoveUnitPlacements(7);
    EXPECT_EQ(queue.GetSpawnSlotCount(), 0u);
    EXPECT_EQ(queue.GetZoneRequestCount(4), 0u);
}

TEST_F(PlacementManagerTest, TheSpawnSlotsRefuseAPlacementBeyondTheirCapacity) {
    PlacementManager& queue = PlacementManager::Get();
    PlacedObjectZone zone(4, 1, 10.0f, 5.0f);
    queue.OnZoneLoaded(4);
    PlacementRecordFixture p(1, 4, 0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < PlacementManager::SpawnSlotCapacity; ++i) {
        ASSERT_TRUE(
            queue.QueueObjectPlacement(1000 + i, nullptr, p.record, 7, 7, owner, {1, 1, 1, 0}, false));
    }
    ASSERT_EQ(queue.GetSpawnSlotCount(), PlacementManager::SpawnSlotCapacity);
    const uint32_t requests = queue.GetZoneRequestCount(4);
    ash::testing::FatalErrorRecorder recorder;
    EXPECT_FALSE(queue.QueueObjectPlacement(999, nullptr, p.record, 7, 7, owner, {1, 1, 1, 0}, false));
    ASSERT_EQ(recorder.Lines().size(), 1u);
    EXPECT_NE(recorder.Lines()[0].text.find("no spawn slot is left"), std::string::npos);
    EXPECT_TRUE(recorder.Dialogs().empty()) << "the game goes on without the placement";
    EXPECT_EQ(queue.GetSpawnSlotCount(), PlacementManager::SpawnSlotCapacity);
    EXPECT_EQ(queue.GetZoneRequestCount(4), requests) << "the refused placement holds no zone request";
    EXPECT_FALSE(queue.IsSlotWaiting(999));
}

TEST_F(PlacementManagerTest, NetworkObjectsWaitForTheHostOnAClient) {
    PlacementManager& queue = PlacementManager::Get();
    PlacedObjectZone zone(3, 0, 0.0f, 0.0f);
    queue.OnZoneLoaded(3);
    PlacementRecordFixture network(41, 3, 0.0f, 0.0f, 0.0f);
    network.descriptor[qel::PlacementDescriptor_Network] = 1;
    PlacementRecordFixture blocked(42, 3, 0.0f, 0.0f, 0.0f);
    blocked.descriptor[qel::PlacementDescriptor_Blocked] = 1;
    g_client = true;
    ASSERT_TRUE(Queue(network, true));
    g_client = false;
    ASSERT_TRUE(Queue(blocked, true));
    EXPECT_EQ(queue.GetHeldCount(), 1u) << "an unannounced network object is held, not born";
    EXPECT_EQ(queue.GetBlockedCount(), 1u);
    uint64_t id = 0;
    Instance::CombineUniqueID(&id, owner, 41);
    EXPECT_EQ(Instance::FindByUniqueID(id), nullptr);
    queue.ReleaseHeldPlacement(id);
    EXPECT_EQ(queue.GetReadyCount(), 1u);
    queue.ProcessQueue(0, false);
    EXPECT_NE(Instance::FindByUniqueID(id), nullptr);
}

} // namespace
