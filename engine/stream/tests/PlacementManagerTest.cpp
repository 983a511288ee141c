#include "engine/instance/tests/BornInstanceCleanup.h"
#include "engine/stream/PlacementManager.h"

#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/InstanceRef.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/StreamLayerClock.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace {

using qel::PlacementManager;

void ClearPlacementTable() {
    ClearBornInstances();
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

bool g_hasCamera = false;
PlacementManager::CameraView g_camera;
float g_distanceScale = 1.0f;
bool TestCamera(PlacementManager::CameraView* out) {
    if (g_hasCamera) {
        *out = g_camera;
    }
    return g_hasCamera;
}
float TestDistanceScale() {
    return g_distanceScale;
}

// Linked-instance references of a placement record, rooted at the owner: {+4 marker 0, +8 the first ID}.
struct LinkedRefs {
    alignas(8) uint8_t data[4][qel::LinkedInstanceRef_Size] = {};
    void Set(uint32_t index, uint64_t id) { std::memcpy(data[index] + qel::PlacementRef_FirstID, &id, 8); }
    static void Attach(uint8_t* record, uint8_t flag, uint32_t count, const uint8_t* refs) {
        record[qel::ZoneComponentRecord_LinkedFlag] = flag;
        std::memcpy(record + qel::ZoneComponentRecord_LinkedCount, &count, 4);
        std::memcpy(record + qel::ZoneComponentRecord_LinkedRefs, &refs, 8);
    }
};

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
        services.getCamera = &TestCamera;
        services.getDistanceScale = &TestDistanceScale;
        g_hasCamera = false;
        g_distanceScale = 1.0f;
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

// Kind 3 streams by the object's distances like kind 1; inside the camera's view cone (its view angle and 10
// degrees more) the distance is scaled by the square of the level-of-detail distance scale.
TEST_F(PlacementManagerTest, ViewScaledSpawnsMeasureTheirDistanceByTheViewCone) {
    PlacementManager& queue = PlacementManager::Get();
    // The slot stands at the owner's position (100, 200, 0), the camera 10 units before it (looking along +y
    // at angle 0), the focus 8 units away: squared distance 64, 256 when scaled by 2. Spawn within 10.
    constexpr float degrees = 3.14159265f / 180.0f;
    struct Case {
        const char* what;
        int32_t kind;
        bool camera;
        float angle; // of the camera's forward direction from the direction to the slot, degrees
        float forwardLength;
        float scale;
        bool born;
    };
    const Case cases[] = {
        {"kind 1 ignores the view cone", 1, true, 0.0f, 1.0f, 2.0f, true},
        {"in view, scaled away", 3, true, 0.0f, 1.0f, 2.0f, false},
        {"inside the 10-degree margin", 3, true, 35.0f, 1.0f, 2.0f, false},
        {"outside the cone", 3, true, 45.0f, 1.0f, 2.0f, true},
        {"behind the camera", 3, true, 180.0f, 1.0f, 2.0f, true},
        {"no camera", 3, false, 0.0f, 1.0f, 2.0f, true},
        {"distance scale 1", 3, true, 0.0f, 1.0f, 1.0f, true},
        {"scale below 1 brings it nearer", 3, true, 0.0f, 1.0f, 0.5f, true},
        {"a long forward vector counts as its direction", 3, true, 0.0f, 5.0f, 2.0f, false},
        {"no forward direction, no cone", 3, true, 0.0f, 0.0f, 2.0f, true},
    };
    uint32_t zoneId = 60;
    std::vector<std::unique_ptr<PlacedObjectZone>> zones;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zones.push_back(std::make_unique<PlacedObjectZone>(zoneId, c.kind, 10.0f, 5.0f));
        queue.OnZoneLoaded(zoneId);
        PlacementRecordFixture p(zoneId, zoneId, 0.0f, 0.0f, 0.0f);
        ++zoneId;
        ASSERT_TRUE(Queue(p, true));
        ASSERT_EQ(queue.GetSpawnSlotCount(), 1u);
        EXPECT_EQ(queue.GetSpawnSlot(0)->viewCone != 0, c.kind == 3);
        g_hasCamera = c.camera;
        g_camera.position = {100.0f, 190.0f, 0.0f, 0.0f};
        g_camera.forward = {std::sin(c.angle * degrees) * c.forwardLength,
                            std::cos(c.angle * degrees) * c.forwardLength, 0.0f, 0.0f};
        g_camera.viewAngle = 30.0f * degrees;
        g_distanceScale = c.scale;
        g_focuses = {{{108.0f, 200.0f, 0.0f, 0.0f}, 0}};
        queue.ProcessQueue(0, false);
        EXPECT_EQ(queue.GetSpawnSlot(0)->born != 0, c.born);
        queue.RemoveUnitPlacements(7);
        Instance::ProcessRemovalQueues(false, false);
        ASSERT_EQ(queue.GetSpawnSlotCount(), 0u);
    }

    // A born slot is removed when turning the camera onto it carries it past its despawn distance (15).
    PlacedObjectZone zone(90, 3, 10.0f, 5.0f);
    queue.OnZoneLoaded(90);
    PlacementRecordFixture p(71, 90, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Queue(p, true));
    g_hasCamera = true;
    g_distanceScale = 2.0f;
    struct Step {
        float focusX;
        float angle;
        bool born;
    };
    const Step steps[] = {
        {106.0f, 180.0f, true}, {106.0f, 0.0f, true}, {108.0f, 0.0f, false}, {108.0f, 180.0f, true}};
    for (const Step& step : steps) {
        g_camera.forward = {std::sin(step.angle * degrees), std::cos(step.angle * degrees), 0.0f, 0.0f};
        g_focuses = {{{step.focusX, 200.0f, 0.0f, 0.0f}, 0}};
        queue.ProcessQueue(0, false);
        Instance::ProcessRemovalQueues(false, false);
        EXPECT_EQ(queue.GetSpawnSlot(0)->born != 0, step.born)
            << "focus " << step.focusX << ", camera at " << step.angle << " degrees";
    }
}

TEST_F(PlacementManagerTest, OtherSpawnKindsAndBadDistancesAreBornAtOnce) {
    PlacementManager& queue = PlacementManager::Get();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int32_t kind;
        float spawn;
        float despawn;
        bool streamed;
        bool logged;
    };
    const Case cases[] = {
        {0, 10.0f, 5.0f, false, false}, {2, 10.0f, 5.0f, false, false}, {7, 10.0f, 5.0f, false, false},
        {1, 10.0f, 0.0f, true, false},  {3, 10.0f, 5.0f, true, false},  {1, 0.0f, 5.0f, false, true},
        {3, -10.0f, 5.0f, false, true}, {1, nan, 5.0f, false, true},    {3, 10.0f, -1.0f, false, true},
        {1, 10.0f, inf, false, true},
    };
    uint32_t zoneId = 100;
    std::vector<std::unique_ptr<PlacedObjectZone>> zones;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << c.kind << ", distances " << c.spawn << " and " << c.despawn);
        zones.push_back(std::make_unique<PlacedObjectZone>(zoneId, c.kind, c.spawn, c.despawn));
        queue.OnZoneLoaded(zoneId);
        PlacementRecordFixture p(zoneId, zoneId, 0.0f, 0.0f, 0.0f);
        ++zoneId;
        ash::testing::FatalErrorRecorder recorder;
        ASSERT_TRUE(Queue(p, true));
        uint64_t id = 0;
        Instance::CombineUniqueID(&id, owner, zoneId - 1);
        EXPECT_EQ(queue.GetSpawnSlotCount(), c.streamed ? 1u : 0u);
        EXPECT_EQ(Instance::FindByUniqueID(id) != nullptr, !c.streamed)
            << "a streamed placement waits for the streaming step";
        ASSERT_EQ(recorder.Lines().size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_NE(recorder.Lines()[0].text.find("asks for distance streaming"), std::string::npos);
            EXPECT_NE(recorder.Lines()[0].text.find("born at once"), std::string::npos);
        }
        queue.RemoveUnitPlacements(7);
    }
}

TEST_F(PlacementManagerTest, APlacementWaitsUntilEveryLinkedInstanceIsLive) {
    PlacementManager& queue = PlacementManager::Get();
    PlacedObjectZone zone(3, 0, 0.0f, 0.0f);
    queue.OnZoneLoaded(3);
    LinkedRefs refs;
    refs.Set(0, 501);
    refs.Set(1, 502);
    PlacementRecordFixture linked(80, 3, 0.0f, 0.0f, 0.0f);
    LinkedRefs::Attach(linked.record, 1, 2, refs.data[0]);
    uint64_t id = 0;
    Instance::CombineUniqueID(&id, owner, 80);

    ASSERT_TRUE(Queue(linked, true));
    EXPECT_EQ(Instance::FindByUniqueID(id), nullptr) << "neither linked instance exists";
    EXPECT_EQ(queue.GetReadyCount(), 1u);

    // The linked instances are the owner's placements 501 and 502; each step changes one of them.
    auto birthLinked = [&](uint64_t key, uint32_t lifecycle) {
        uint64_t linkedId = 0;
        Instance::CombineUniqueID(&linkedId, owner, key);
        Instance* instance = Instance::FindByUniqueID(linkedId);
        if (instance == nullptr) {
            ObjectInstanceBirthParams params(0u, 7);
            params.SetUniqueID(linkedId);
            instance = params.Birth();
        }
        ASSERT_NE(instance, nullptr);
        instance->SetLifecycleState(lifecycle);
    };
    struct Step {
        const char* what;
        uint64_t key;
        uint32_t lifecycle;
        bool born;
    };
    const Step steps[] = {
        {"one live, one missing", 501, Instance::LIFECYCLE_LIVE, false},
        {"the second waits for its initialisation", 502, Instance::LIFECYCLE_WAITING_FOR_INIT, false},
        {"the first is being destroyed", 501, Instance::LIFECYCLE_DESTROYING, false},
        {"the first live again, the second still waiting", 501, Instance::LIFECYCLE_LIVE, false},
        {"both live", 502, Instance::LIFECYCLE_LIVE, true},
    };
    for (const Step& step : steps) {
        birthLinked(step.key, step.lifecycle);
        queue.ProcessQueue(0, false);
        EXPECT_EQ(Instance::FindByUniqueID(id) != nullptr, step.born) << step.what;
        EXPECT_EQ(queue.IsWaitingForLinks(), !step.born) << step.what << ": the only ready placement waits";
    }
    EXPECT_EQ(queue.GetReadyCount(), 0u);

    // With a second ready placement that does not wait for links, the queue as a whole is not waiting.
    PlacementRecordFixture waiting(81, 3, 0.0f, 0.0f, 0.0f);
    refs.Set(2, 503);
    LinkedRefs::Attach(waiting.record, 1, 1, refs.data[2]);
    PlacementRecordFixture plain(82, 3, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Queue(waiting, false));
    ASSERT_TRUE(Queue(plain, false));
    queue.ProcessQueue(0, false);
    EXPECT_EQ(queue.GetReadyCount(), 1u);
    EXPECT_FALSE(queue.IsWaitingForLinks());
}

TEST_F(PlacementManagerTest, LinkedListsThatNameNothingDoNotHoldThePlacement) {
    PlacementManager& queue = PlacementManager::Get();
    PlacedObjectZone zone(3, 0, 0.0f, 0.0f);
    queue.OnZoneLoaded(3);
    LinkedRefs refs;
    refs.Set(0, 999); // never born
    struct Case {
        const char* what;
        uint8_t flag;
        uint32_t count;
        const uint8_t* list;
        bool logged;
    };
    const Case cases[] = {
        {"flag clear: the list does not count", 0, 1, refs.data[0], false},
        {"flag set, no entries", 1, 0, refs.data[0], false},
        {"flag set, entries but no list", 1, 2, nullptr, true},
    };
    uint64_t key = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacementRecordFixture p(key, 3, 0.0f, 0.0f, 0.0f);
        LinkedRefs::Attach(p.record, c.flag, c.count, c.list);
        ash::testing::FatalErrorRecorder recorder;
        ASSERT_TRUE(Queue(p, true));
        uint64_t id = 0;
        Instance::CombineUniqueID(&id, owner, key++);
        EXPECT_NE(Instance::FindByUniqueID(id), nullptr);
        ASSERT_EQ(recorder.Lines().size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_NE(recorder.Lines()[0].text.find("without a reference list"), std::string::npos);
        }
        EXPECT_TRUE(recorder.Dialogs().empty());
    }
}

// The zone check keeps an "objectref" record's linked references, and the further IDs of each, inside the
// zone's section.
TEST(PlacementLinkedDataTest, TheZoneCheckRefusesLinkedReferencesOutsideTheirSection) {
    ashdata::ZoneSectionBuilder builder(5, "object");
    builder.AddBlock("objectref");
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    builder.AddEntry(identity, 0, 0, std::string(qel::ObjectRefDescriptor_Size, '\0'));
    builder.Build();
    const uint32_t built = (builder.BuiltSize() + 7u) & ~7u;
    constexpr uint32_t Room = 128; // after the built bytes: two references and a list of further IDs
    struct Case {
        const char* what;
        uint8_t flag;
        uint32_t count;
        int64_t refsAt; // offset of the references from the room's start; -1: outside the section
        int64_t moreAt; // offset of the first reference's further IDs in the room; -1: none
        bool endMore;   // whether those further IDs end with 0 inside the section
        const char* refusal;
    };
    const Case cases[] = {
        {"no linked flag: the list is not read", 0, 1000, -1, -1, false, nullptr},
        {"two references in the section", 1, 2, 0, -1, false, nullptr},
        {"further IDs ending inside", 1, 1, 0, 64, true, nullptr},
        {"references outside the section", 1, 1, -1, -1, false, "linked-instance count or references leave"},
        {"a count past the section's end", 1, 5, 0, -1, false, "linked-instance count or references leave"},
        {"further IDs that never end", 1, 1, 0, 64, false, "further IDs without an end"},
    };
    alignas(8) uint8_t outside[qel::LinkedInstanceRef_Size] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<uint64_t[]> storage(new uint64_t[(built + Room) / 8]());
        auto* base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
        uint8_t* room = base + built;
        uint8_t* zoneRecord = nullptr;
        std::memcpy(&zoneRecord, base, 8);
        uint8_t* lists = nullptr;
        std::memcpy(&lists, zoneRecord + qel::ZoneRecord_ComponentLists, 8);
        uint8_t* record = nullptr;
        std::memcpy(&record, lists + 8, 8);
        const uint8_t* refs = c.refsAt < 0 ? outside : room + c.refsAt;
        LinkedRefs::Attach(record, c.flag, c.count, refs);
        if (c.moreAt >= 0) {
            uint8_t* more = room + c.moreAt;
            std::memcpy(room + qel::PlacementRef_MoreIDs, &more, 8);
            // Non-zero IDs up to the section's end, the last one 0 when the list ends.
            for (uint8_t* id = more; id < room + Room; id += 8) {
                const uint64_t value = c.endMore && id + 8 == room + Room ? 0 : 0x77;
                std::memcpy(id, &value, 8);
            }
        }
        std::string error;
        const bool accepted = qel::CheckZoneRecord(zoneRecord, base, built + Room, &error);
        EXPECT_EQ(accepted, c.refusal == nullptr) << error;
        if (c.refusal != nullptr) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

} // namespace
