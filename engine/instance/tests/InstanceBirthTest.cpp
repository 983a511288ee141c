#include "engine/instance/tests/BornInstanceCleanup.h"
#include "engine/instance/InstanceBirthParams.h"

#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/object/tests/SampleDataMount.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& BirthCalls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}

// Frees what births left in the table (object references) and empties it.
void ClearTable() {
    ClearBornInstances();
}

// A zone of type "object" built in memory, filed with the zone manager and loaded.
struct BuiltObject {
    ashdata::ZoneSectionBuilder builder;
    std::unique_ptr<uint64_t[]> storage;
    explicit BuiltObject(uint32_t id) : builder(id, "object") {}
    qel::ObjectZone* Load() {
        builder.Build();
        const uint32_t size = builder.BuiltSize();
        storage.reset(new uint64_t[size / 8 + 1]());
        auto* base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
        uint8_t* record = nullptr;
        std::memcpy(&record, base, sizeof(record));
        EXPECT_TRUE(qel::ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, size));
        const uint32_t id = *reinterpret_cast<const uint32_t*>(record);
        qel::ObjectZoneManager::Get()->OnZoneFileLoaded(id);
        return qel::ObjectZoneManager::Get()->FindLoadedZone(id);
    }
};

class InstanceBirthTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        Instance::ResetZoneItemGIDs();
        Instance::ResetInitRegistries();
        qel::ComponentManagerController::ResetForTests();
        SetInstanceBirthServices({});
        BirthCalls().clear();
    }
    void TearDown() override {
        ClearTable();
        SetInstanceBirthServices({});
        Instance::ResetInitRegistries();
        qel::ComponentManagerController::ResetForTests();
        qel::ObjectZoneManager::Reset();
    }
};

// A 112-byte placement record with its key.
struct PlacementRecord {
    alignas(8) uint8_t bytes[112] = {};
    explicit PlacementRecord(uint64_t key) { std::memcpy(bytes + InstanceDesignData::PlacementKey, &key, 8); }
};

TEST_F(InstanceBirthTest, UniqueIDsAreTheCombineOfSourceAndPlacementKeyOrOfUnitAndGid) {
    qel::ObjectZoneManager::Reset();
    ObjectInstanceBirthParams sourceParams(0u, 7);
    sourceParams.SetUniqueID(0x1122334455667788ull);
    Instance* source = sourceParams.Birth();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetUniqueID(), 0x1122334455667788ull) << "a given unique ID is kept";
    EXPECT_EQ(Instance::FindByUniqueID(0x1122334455667788ull), source);

    PlacementRecord record(0xABCDEF0012345678ull);
    struct Case {
        const char* name;
        uint64_t sourceHandle;
        const uint8_t* placement;
        int32_t unit;
        uint32_t gid;
        uint64_t expected;
    };
    const Case cases[] = {
        {"placement under a live source", source->GetHandle(), record.bytes, 7, 0x40,
         Instance::Combine(0x1122334455667788ull, 0xABCDEF0012345678ull)},
        {"placement without source", 0, record.bytes, 7, 0x40, Instance::Combine(0, 0xABCDEF0012345678ull)},
        {"unit and gid", 0, nullptr, 7, 0x30000005, Instance::Combine(7, 0x30000005)},
        {"unit 0 and gid 0: the offset basis restarts", 0, nullptr, 0, 0, Instance::Combine(0, 0)},
    };
    for (const Case& c : cases) {
        ObjectInstanceBirthParams params(0u, c.unit);
        params.sourceHandle = c.sourceHandle;
        params.placementRecord = c.placement;
        uint64_t id = 0;
        params.ComputeUniqueID(&id, c.unit, c.gid);
        EXPECT_EQ(id, c.expected) << c.name;
    }
    // Two births of the same placement under the same source derive the same unique ID.
    ObjectInstanceBirthParams child(0u, 7);
    child.sourceHandle = source->GetHandle();
    child.SetPlacement(0x40, record.bytes);
    uint64_t first = 0;
    uint64_t second = 0;
    child.GetUniqueID(&first);
    std::unique_ptr<InstanceBirthParams>(child.Clone())->GetUniqueID(&second);
    EXPECT_EQ(first, cases[0].expected);
    EXPECT_EQ(second, first);
}

bool QueuedForUnload(int32_t unit) {
    return unit == 9;
}

TEST_F(InstanceBirthTest, RefusedBirthsLeaveTheTableUntouched) {
    qel::ObjectZoneManager::Reset();
    InstanceBirthServices services;
    services.isUnitQueuedForUnload = &QueuedForUnload;
    SetInstanceBirthServices(services);
    struct Case {
        const char* name;
        int32_t unit;
        uint64_t sourceHandle;
    };
    const Case cases[] = {{"unit queued for unloading", 9, 0}, {"no positive unit", 0, 0}, {"negative unit", -1, 0}};
    for (const Case& c : cases) {
        ObjectInstanceBirthParams params(0u, c.unit);
        params.sourceHandle = c.sourceHandle;
        EXPECT_EQ(params.Birth(), nullptr) << c.name;
        EXPECT_EQ(InstanceArray::Get().GetCount(), 0u) << c.name;
    }
    // A stale source falls back to no source and no link; the placement rule still applies.
    ObjectInstanceBirthParams stale(0u, 4);
    stale.sourceHandle = (uint64_t(77) << 32) | 5;
    Instance* orphan = stale.Birth();
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->m_linkUniqueId, 0u);
    EXPECT_EQ(orphan->m_ownerHandle, 0u);
}

// Rotation angles are wrapped into [0, 2 pi) at birth.
TEST_F(InstanceBirthTest, BirthWrapsRotationsAndTakesTheGivenPosition) {
    qel::ObjectZoneManager::Reset();
    ObjectInstanceBirthParams params(0u, 3);
    const float pi = 3.14159265f;
    params.SetRotation({-pi / 2, 5 * pi / 2, 0.0f, 0.0f});
    params.SetPosition({1.0f, 2.0f, 3.0f, 0.0f});
    Instance* instance = params.Birth();
    ASSERT_NE(instance, nullptr);
    EXPECT_NEAR(instance->m_rotation.x, 3 * pi / 2, 1e-4f);
    EXPECT_NEAR(instance->m_rotation.y, pi / 2, 1e-4f);
    EXPECT_EQ(instance->m_position.y, 2.0f);
    EXPECT_EQ(instance->m_prevPosition.z, 3.0f);
    EXPECT_EQ(instance->GetLifecycleState(), Instance::LIFECYCLE_LIVE) << "no holds: initialised at once";
    EXPECT_NE(instance->GetStateFlags() & Instance::ISF_INITIALISED, 0u);
    EXPECT_EQ(instance->m_birthParams, nullptr) << "initialisation frees the parameters";
}

// A full table: the zone request and the object reference taken before the slot are given back.
TEST_F(InstanceBirthTest, ABirthIntoAFullTableLeavesNoZoneReferenceBehind) {
    ash::testing::FatalErrorRecorder recorder;
    qel::objecttest::SampleDataMount mount;
    qel::ObjectZoneManager* manager = qel::ObjectZoneManager::Get();
    const uint32_t prop = manager->FindZoneIDByName("sample_prop");
    ASSERT_NE(prop, 0u);
    auto settle = [manager] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            manager->ProcessRequests(false);
            GetMultiFileSystem()->Update();
        } while ((GetMultiFileSystem()->IsBusy() != 0 || manager->HasQueuedRequests()) &&
                 std::chrono::steady_clock::now() < deadline);
    };
    std::vector<Instance*> filler;
    while (Instance* slot = InstanceArray::Get().Alloc()) {
        filler.push_back(slot);
    }
    ObjectInstanceBirthParams params(prop, 2);
    EXPECT_EQ(params.Birth(), nullptr);
    settle();
    EXPECT_EQ(manager->FindRequest(prop), nullptr) << "the refused birth's zone request was released";
    EXPECT_EQ(InstanceArray::Get().GetCount(), uint32_t(filler.size()));
    ClearTable();
    settle();

    // A birth before its zone is loaded gets no object reference, through which destruction would give the
    // zone back: the request is given back at once.
    Instance* early = params.Birth();
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->m_objectRef, nullptr);
    settle();
    EXPECT_EQ(manager->FindRequest(prop), nullptr) << "no request outlives the birth";
    ClearTable();
}

} // namespace
