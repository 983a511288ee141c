// The instance in the collision scene: rigid bodies made from the "physical" data, static or kinematic
// bodies otherwise, their removal, the planner and navigation told, and destruction and birth connected.
#include "engine/instance/Instance.h"

#include "engine/collide/CollisionScene.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/InstanceServices.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/physics/PhysicalData.h"
#include "engine/physics/RigidbodyComponent.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = qel::CollisionScene::BodyKind;

std::vector<std::string>& ColCalls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}

class InstanceCollisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ColCalls().clear();
        InstanceArray::Get().Setup("InstanceArray");
        qel::ObjectZoneManager::Reset();
        qel::CollisionScene::Get().Clear();
        InstanceServiceHooks hooks;
        hooks.refreshPlannerObstacles = [](Instance* i) { ColCalls().push_back("planner " + std::to_string(i->GetUniqueID())); };
        hooks.handNavigationShape = [](Instance* i) { ColCalls().push_back("navigation " + std::to_string(i->GetUniqueID())); };
        SetInstanceServiceHooks(hooks);
        m_liveBefore = qel::RigidbodyComponent::GetPool().GetLiveCount();
    }
    void TearDown() override {
        for (Instance* i = InstanceArray::Get().First(); i != nullptr; i = InstanceArray::Get().Next(i)) {
            qel::DestroyRigidbodyComponent(i->GetHandle());
            delete i->m_objectRef;
            i->m_objectRef = nullptr;
        }
        for (uint32_t i = 0; i < uint32_t(Instance::RemovalStep::Count); ++i) {
            Instance::SetRemovalStep(Instance::RemovalStep(i), nullptr);
        }
        SetInstanceServiceHooks({});
        InstanceRemovalQueue::GetMain().Clear();
        InstanceArray::Get().Clear();
        qel::ObjectZoneManager::Reset();
        qel::CollisionScene::Get().Clear();
    }

    // An instance of a zone with "physical" data of the flags (none when flags < 0) and, when asked,
    // "destructible" data with two fixed bones. The physical data's shape pointer names its body record.
    Instance* MakeWith(uint64_t uniqueId, uint32_t zoneId, int64_t flags, bool destructible = false) {
        ashdata::ZoneSectionBuilder builder(zoneId, "object");
        if (flags >= 0) {
            std::string physical(80, '\0');
            const auto word = uint32_t(flags);
            std::memcpy(physical.data() + qel::PhysicalData_Flags, &word, sizeof(word));
            builder.AddTypeData("physical", physical);
            builder.AddTypeDataPointer(qel::PhysicalData_Shape, qel::PhysicalData_BodyParams);
        }
        if (destructible) {
            std::string data(368, '\0');
            const int32_t bones[2] = {3, 7};
            std::memcpy(data.data(), bones, sizeof(bones));
            const uint32_t count = 2;
            std::memcpy(data.data() + qel::DestructibleData_FixedBoneCount, &count, sizeof(count));
            builder.AddTypeData("destructible", data);
            builder.AddTypeDataPointer(qel::DestructibleData_FixedBones, 0);
        }
        builder.Build();
        const uint32_t size = builder.BuiltSize();
        m_storage.push_back(std::unique_ptr<uint64_t[]>(new uint64_t[size / 8 + 1]()));
        auto* base = reinterpret_cast<uint8_t*>(m_storage.back().get());
        builder.RelocateInto(base);
        uint8_t* record = nullptr;
        std::memcpy(&record, base, sizeof(record));
        EXPECT_TRUE(qel::ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, size));
        qel::ObjectZoneManager::Get()->OnZoneFileLoaded(zoneId);
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(uniqueId);
        instance->m_objectRef = qel::ObjectZoneRef::Create(zoneId);
        EXPECT_NE(instance->m_objectRef, nullptr);
        return instance;
    }
    static const void* Physical(const Instance* instance) { return instance->m_objectRef->FindTypeData(qel::TypeName_physical); }
    uint32_t LiveRigidBodies() const { return qel::RigidbodyComponent::GetPool().GetLiveCount() - m_liveBefore; }

    uint32_t m_liveBefore = 0;
    std::vector<std::unique_ptr<uint64_t[]>> m_storage;
};

TEST_F(InstanceCollisionTest, RegistrationFollowsThePhysicalDataAndTheRequest) {
    struct Case {
        int64_t flags; // -1: no physical data
        bool refresh;  // RefreshCollisionRegistration instead of an explicit request
        bool asRigidBody;
        Kind kind;
    };
    const Case cases[] = {
        {-1, false, true, Kind::StaticOrKinematic},  // no physical data: static, without shape
        {0x0, false, true, Kind::StaticOrKinematic}, // not a rigid body
        {0x2, false, false, Kind::StaticOrKinematic},
        {0x2, false, true, Kind::RigidBody},
        {0x2, true, false, Kind::StaticOrKinematic}, // refresh without the registration bit
        {0x6, true, false, Kind::RigidBody},         // refresh with it
        {0x4, true, false, Kind::StaticOrKinematic}, // the registration bit alone asks for no body
    };
    uint32_t zone = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " refresh " << c.refresh << " rigid " << c.asRigidBody);
        Instance* instance = MakeWith(zone, zone, c.flags, true);
        ++zone;
        if (c.refresh) {
            instance->RefreshCollisionRegistration();
        } else {
            instance->RegisterWithCollisionScene(c.asRigidBody);
        }
        const qel::CollisionScene::Registration reg = qel::CollisionScene::Get().Find(instance->GetHandle());
        EXPECT_EQ(reg.kind, c.kind);
        const auto* physical = static_cast<const uint8_t*>(Physical(instance));
        EXPECT_EQ(reg.shape, physical != nullptr ? physical + qel::PhysicalData_BodyParams : nullptr);
        qel::RigidbodyComponent* body = Instance::GetRigidbodyComponent(instance);
        if (c.kind == Kind::RigidBody) {
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(body->GetDesignData(), physical);
            EXPECT_EQ(body->GetOwner(), instance);
            ASSERT_EQ(reg.fixedBoneCount, 2u);
            EXPECT_EQ(reg.fixedBones[1], 7);
        } else {
            EXPECT_EQ(body, nullptr);
            EXPECT_EQ(reg.fixedBoneCount, 0u);
        }
    }
    EXPECT_EQ(LiveRigidBodies(), 2u);
}

TEST_F(InstanceCollisionTest, ARigidBodyIsMadeOnceAndGoesBackToItsPoolWhenNoLongerSimulated) {
    Instance* instance = MakeWith(1, 200, 0x2);
    instance->RegisterWithCollisionScene(true);
    qel::RigidbodyComponent* body = Instance::GetRigidbodyComponent(instance);
    ASSERT_NE(body, nullptr);
    qel::CollisionScene::Get().Remove(instance->GetHandle());
    instance->RegisterWithCollisionScene(true); // has its body: neither a second one nor a new registration
    EXPECT_EQ(Instance::GetRigidbodyComponent(instance), body);
    EXPECT_EQ(qel::CollisionScene::Get().Find(instance->GetHandle()).kind, Kind::None);
    EXPECT_EQ(LiveRigidBodies(), 1u);

    // Registered as a kinematic body, the instance loses its body: slot and pool both.
    instance->RegisterWithCollisionScene(false);
    EXPECT_EQ(Instance::GetRigidbodyComponent(instance), nullptr);
    EXPECT_EQ(LiveRigidBodies(), 0u);
    EXPECT_EQ(qel::CollisionScene::Get().Find(instance->GetHandle()).kind, Kind::StaticOrKinematic);
    EXPECT_EQ(qel::CollisionScene::Get().GetCount(), 1u);
}

TEST_F(InstanceCollisionTest, ThePlannerHearsOnlyOfObstaclesAndRemovalTakesEverythingOut) {
    Instance* plain = MakeWith(1, 300, 0x2);
    Instance* obstacle = MakeWith(2, 301, 0x2);
    obstacle->m_flags |= Instance::IF_PLANNER_OBSTACLE;
    plain->RegisterWithCollisionScene(true);
    obstacle->RegisterWithCollisionScene(true);
    EXPECT_EQ(ColCalls(), (std::vector<std::string>{"navigation 1", "planner 2", "navigation 2"}));

    ColCalls().clear();
    plain->RemoveFromPhysics();
    obstacle->RemoveFromPhysics();
    EXPECT_EQ(ColCalls(), (std::vector<std::string>{"planner 2"}));
    EXPECT_EQ(qel::CollisionScene::Get().GetCount(), 0u);
    EXPECT_EQ(LiveRigidBodies(), 0u);
    obstacle->RemoveFromPhysics(); // nothing left to remove
    EXPECT_EQ(LiveRigidBodies(), 0u);

    // Clearing the table at level unload leaves no registration behind.
    plain->RegisterWithCollisionScene(false);
    for (Instance* instance : {plain, obstacle}) {
        delete instance->m_objectRef;
        instance->m_objectRef = nullptr;
    }
    Instance::ClearTable();
    EXPECT_EQ(qel::CollisionScene::Get().GetCount(), 0u);
}

TEST_F(InstanceCollisionTest, BirthRegistersAndDestructionRemovesTheRegistrationAndTheBody) {
    Instance::InstallCollisionRemovalSteps();
    Instance* withData = MakeWith(1, 400, 0x6);
    Instance* without = MakeWith(2, 401, -1);
    ObjectInstanceBirthParams params(400, 0);
    withData->SetupPhysics({1.0f, 1.0f, 1.0f, 1.0f}, params);
    without->SetupPhysics({1.0f, 1.0f, 1.0f, 1.0f}, params);
    EXPECT_EQ(qel::CollisionScene::Get().Find(withData->GetHandle()).kind, Kind::RigidBody);
    EXPECT_EQ(qel::CollisionScene::Get().Find(without->GetHandle()).kind, Kind::None);
    EXPECT_EQ(LiveRigidBodies(), 1u);

    delete withData->m_objectRef;
    withData->m_objectRef = nullptr;
    withData->Kill(false);
    Instance::ProcessRemovalQueues(false, false);
    EXPECT_EQ(qel::CollisionScene::Get().GetCount(), 0u);
    EXPECT_EQ(LiveRigidBodies(), 0u);
}

} // namespace
