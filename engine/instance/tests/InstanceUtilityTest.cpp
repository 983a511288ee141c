// The instance utility functions: aim and sense points, attaching at bones and attachment points, spawning
// attached objects, the hand-over to physics, hiding and removal and the effects fade. The neighbours are
// recording fakes installed as instance service hooks.
#include "engine/instance/InstanceUtility.h"

#include "engine/collide/CollisionScene.h"
#include "engine/core/event/EventSystem.h"
#include "engine/core/math/Euler.h"
#include "engine/fx/FXComponent.h"
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/TransformComponent.h"
#include "engine/instance/tests/BornInstanceCleanup.h"
#include "engine/object/NamedValueCatalogue.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/object/tests/NamedValueTestSupport.h"
#include "engine/physics/PhysicalData.h"
#include "engine/physics/RigidbodyComponent.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> s_log;
qel::Vector3 s_linear;
qel::Vector3 s_angular;
qel::Quat s_orientation;
std::vector<qel::FXComponent*> s_madeEffects;
// What the birth notifier saw of the last birth: flags and the two values.
uint32_t s_bornFlags = 0;
uint32_t s_bornValues[2] = {};
bool s_hasBody = true;
bool s_collideModesAnswer = true;
int32_t s_aimBone = -1;

void ExpectNear(const qel::Vector3& actual, const qel::Vector3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

qel::Vector3 V(float x, float y, float z) {
    return qel::Vector3{x, y, z, 0.0f};
}

qel::Matrix At(const qel::Vector3& rotation, const qel::Vector3& translation) {
    qel::Matrix m;
    qel::EulerXYZToMatrix(m, rotation);
    m[3] = qel::Vector3{translation.x, translation.y, translation.z, 1.0f};
    return m;
}

// Attachment points of every instance: id 5 and index 0 hang on bone 0, id 3 on bone 0 with an offset.
bool Points(const Instance*, bool byId, int32_t value, Instance::AttachPoint* out) {
    if (byId && value == 5) {
        out->bone = 0;
        out->local = At(V(0, 0, 0), V(0, 0, 2));
        return true;
    }
    if (byId && value == 3) {
        out->bone = 0;
        out->local = At(V(0, 0, 0), V(1, 0, 1));
        return true;
    }
    if (!byId && value == 0) {
        out->bone = 0;
        out->local = At(V(0, 0, 0), V(1, 0, 0));
        return true;
    }
    return false;
}

InstanceServiceHooks RecordingHooks() {
    InstanceServiceHooks hooks;
    hooks.refreshPlannerObstacles = [](Instance*) { s_log.push_back("planner"); };
    hooks.handNavigationShape = [](Instance*) { s_log.push_back("navigation"); };
    hooks.hasRigidBody = [](const Instance*) { return s_hasBody; };
    hooks.wakeRigidBody = [](Instance*) { s_log.push_back("wake"); };
    hooks.setRigidBodyLinearVelocity = [](Instance*, const qel::Vector3& v) {
        s_log.push_back("linear");
        s_linear = v;
    };
    hooks.setRigidBodyAngularVelocity = [](Instance*, const qel::Vector3& v) {
        s_log.push_back("angular");
        s_angular = v;
    };
    hooks.setCollideModes = [](Instance*, int32_t mode, int32_t second, int32_t third) {
        s_log.push_back("modes " + std::to_string(mode) + ' ' + std::to_string(second) + ' ' +
                        std::to_string(third));
        return s_collideModesAnswer;
    };
    hooks.collisionSetFlagAndRefresh = [](Instance* instance) {
        const qel::DrawableComponent* drawable = Instance::GetDrawableComponent(instance);
        s_log.push_back(std::string("collision off, hidden ") +
                        (drawable != nullptr && drawable->IsHidden() ? "1" : "0") + ", removed " +
                        ((instance->m_flags & Instance::IF_REMOVED) != 0 ? "1" : "0"));
    };
    hooks.createEffectsComponent = [](Instance* instance) -> qel::FXComponent* {
        s_log.push_back("effects made");
        auto* made = new qel::FXComponent;
        s_madeEffects.push_back(made);
        instance->SetComponent(made, qel::ComponentSlotOf<qel::FXComponent>::Get());
        return made;
    };
    hooks.senseTargetPoint = [](const Instance* instance, qel::Vector3* out) {
        if (instance->GetUniqueID() != 77) {
            return false; // only this one has a sensible component
        }
        *out = V(1, 2, 3);
        return true;
    };
    hooks.playerAimBone = [](const Instance*) { return s_aimBone; };
    hooks.playerTakeFacing = [](Instance*) { s_log.push_back("facing"); };
    hooks.setRigidBodyOrientation = [](Instance*, const qel::Quat& rotation) {
        s_log.push_back("orientation");
        s_orientation = rotation;
    };
    return hooks;
}

class InstanceUtilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        qel::ObjectZoneManager::Reset();
        qel::CollisionScene::Get().Clear();
        s_log.clear();
        s_hasBody = true;
        s_collideModesAnswer = true;
        s_aimBone = -1;
        SetInstanceServiceHooks(RecordingHooks());
        Instance::SetAttachPointSource(&Points);
        qel::BoneRef::SetBoneIdResolver(
            [](const Instance*, int16_t id) { return int16_t(id == 42 ? 1 : 0); });
        Instance::SetFrameInputs(Instance::FrameInputs{});
        InstanceBirthServices births;
        births.instanceBorn = [](Instance*, const InstanceBirthParams& params) {
            const auto& object = static_cast<const ObjectInstanceBirthParams&>(params);
            s_bornFlags = object.birthFlags;
            s_bornValues[0] = object.reserved2;
            s_bornValues[1] = object.reserved3;
        };
        SetInstanceBirthServices(births);
    }
    void TearDown() override {
        for (Instance* i = InstanceArray::Get().First(); i != nullptr; i = InstanceArray::Get().Next(i)) {
            const auto slot = uint32_t(i->GetHandle());
            i->ClearComponentSlot(qel::ComponentSlotOf<qel::FXComponent>::Get());
            qel::DrawableComponent::Remove(slot);
            qel::DestroyRigidbodyComponent(i->GetHandle());
            qel::ObjectComponent::Remove(slot);
            qel::TransformComponent::Remove(slot);
            qel::HierarchyComponent::Remove(slot);
        }
        for (qel::FXComponent* made : s_madeEffects) {
            delete made;
        }
        s_madeEffects.clear();
        if (EventSystem::Get() != nullptr) {
            EventSystem::Destroy();
        }
        InstanceRemovalQueue::GetMain().Clear();
        InstanceRemovalQueue::GetObject().Clear();
        ClearBornInstances();
        Instance::ProcessTransformUpdateList();
        Instance::ProcessRootList();
        Instance::FinishTransformJobs();
        SetInstanceServiceHooks({});
        SetInstanceBirthServices({});
        Instance::SetAttachPointSource(nullptr);
        qel::BoneRef::SetBoneIdResolver(nullptr);
        qel::ObjectZoneManager::Reset();
        qel::CollisionScene::Get().Clear();
    }

    // An instance with transform, hierarchy and object components and the given number of bones, every
    // bone at the position until set.
    Instance* Make(const qel::Vector3& position, uint32_t bones = 1) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(++m_nextId);
        instance->m_streamUnitId = 7;
        qel::TransformComponent::Create(instance->GetHandle())->SetLayout(bones, false);
        qel::HierarchyComponent::Create(instance->GetHandle());
        qel::ObjectComponent::Create(instance->GetHandle());
        instance->m_position = position;
        instance->BuildInitialBoneMatrices();
        return instance;
    }
    // Sets a bone's current (and, unless given, previous) matrix.
    static void SetBone(Instance* instance, uint32_t bone, const qel::Matrix& current) {
        instance->m_transform->Bones()[bone] = current;
        instance->m_transform->PreviousBones()[bone] = current;
    }
    // A parent at (10, 0, 0) with bone 1 at (10, 0, 3).
    Instance* MakeParent() {
        Instance* parent = Make(V(10, 0, 0), 2);
        SetBone(parent, 0, At(V(0, 0, 0), V(10, 0, 0)));
        SetBone(parent, 1, At(V(0, 0, 0), V(10, 0, 3)));
        return parent;
    }
    static bool TracksWorldState(const Instance* instance) {
        return (Instance::GetObjectComponent(instance)->GetObjectFlags() &
                qel::ObjectComponent::OF_WORLD_STATE_TRACKED) != 0;
    }

    uint64_t m_nextId = 100;
};

TEST_F(InstanceUtilityTest, AimRootAndPointTranslations) {
    Instance* skeleton = MakeParent();
    // Bone 1 turned so that its up row is +y: the aim point lies 0.2 along it.
    SetBone(skeleton, 1, At(V(-1.5707964f, 0, 0), V(10, 0, 3)));
    Instance* single = Make(V(4, 0, 0));
    Instance* player = MakeParent();
    player->m_flags |= Instance::IF_PLAYER;
    player->m_position = V(-1, -2, -3);
    qel::Vector3 out;

    Instance::GetAimPoint(&out, skeleton);
    ExpectNear(out, V(10, 0.2f, 3), "aim: bone 1 with a skeleton");
    Instance::GetAimPoint(&out, single);
    ExpectNear(out, V(4, 0, 0.2f), "aim: bone 0 without");
    Instance::GetAimPoint(&out, player);
    ExpectNear(out, V(-1, -2, -3), "aim: a player's position");
    Instance::GetRootTranslation(&out, skeleton);
    ExpectNear(out, V(10, 0, 3), "root: bone 1");
    Instance::GetRootTranslation(&out, single);
    ExpectNear(out, V(4, 0, 0), "root: bone 0");

    struct Case {
        int32_t point;
        bool found;
        qel::Vector3 expected;
    };
    const Case cases[] = {
        {1, true, V(10, 0, 3)}, {0, true, V(10, 0, 0)}, {-5, true, V(10, 0, 2)},
        {2, false, {}},         {-9, false, {}},
    };
    for (const Case& c : cases) {
        out = V(99, 99, 99);
        EXPECT_EQ(Instance::GetBoneOrAttachTranslation(skeleton, c.point, &out), c.found) << c.point;
        if (c.found) {
            ExpectNear(out, c.expected, "point " + std::to_string(c.point));
        }
    }
    EXPECT_FALSE(Instance::GetBoneOrAttachTranslation(nullptr, 0, &out));
}

TEST_F(InstanceUtilityTest, SensePointsOfPlayersAndOthers) {
    Instance* player = MakeParent();
    player->m_flags |= Instance::IF_PLAYER;
    Instance* sensible = Make(V(0, 0, 0));
    sensible->SetUniqueID(77);
    Instance* plain = Make(V(0, 0, 0));
    qel::Vector3 out;

    s_aimBone = 1;
    ASSERT_TRUE(Instance::GetSensePoint(player, &out));
    ExpectNear(out, V(10, 0, 3), "the player's aim bone");
    for (const int32_t bone : {-1, 2}) {
        s_aimBone = bone;
        EXPECT_FALSE(Instance::GetSensePoint(player, &out)) << "aim bone " << bone;
    }
    ASSERT_TRUE(Instance::GetSensePoint(sensible, &out));
    ExpectNear(out, V(1, 2, 3), "the sensible component's target point");
    EXPECT_FALSE(Instance::GetSensePoint(plain, &out)) << "no sensible component";
    EXPECT_FALSE(Instance::GetSensePoint(nullptr, &out));
    EXPECT_FALSE(Instance::GetSensePoint(sensible, nullptr));
}

TEST_F(InstanceUtilityTest, AngularVelocityOfABoneAndOfASegment) {
    Instance* instance = Make(V(0, 0, 0), 2);
    // One bone: the rotation of the last frame, the previous one undone first. The previous rotation is
    // about x, the current one is that followed by 0.4 about z: the frame's rotation is 0.4 about z.
    qel::Quat before;
    qel::QuatFromAxisAngle(before, V(1, 0, 0), 0.5f);
    qel::Quat turn;
    qel::QuatFromAxisAngle(turn, V(0, 0, 1), 0.4f);
    qel::Quat now;
    qel::QuatMultiply(now, turn, before);
    qel::QuatToMatrix(instance->m_transform->PreviousBones()[1], before);
    qel::QuatToMatrix(instance->m_transform->Bones()[1], now);
    qel::Vector3 out;
    Instance::GetAngularVelocity(&out, instance, 1, 1);
    ExpectNear(out, V(0, 0, 0.4f), "one bone");

    // A segment from bone 0 to bone 1 that turned from +x to +y in one frame of 1/30 s:
    // r1 = (0, 1, 0), r0 = (1, 0, 0), v = (-30, 30, 0), m = (0.5, 0.5, 0), (m × v) / |m|² = (0, 0, 60).
    instance->m_transform->PreviousBones()[0] = At(V(0, 0, 0), V(0, 0, 0));
    instance->m_transform->Bones()[0] = At(V(0, 0, 0), V(0, 0, 0));
    instance->m_transform->PreviousBones()[1] = At(V(0, 0, 0), V(2, 0, 0));
    instance->m_transform->Bones()[1] = At(V(0, 0, 0), V(0, 2, 0));
    Instance::GetAngularVelocity(&out, instance, 1, 0);
    ExpectNear(out, V(0, 0, 60), "segment at the game clock");
    Instance::FrameInputs inputs;
    inputs.playerStepSeconds = 1.0f / 60.0f;
    Instance::SetFrameInputs(inputs);
    instance->m_flags |= Instance::IF_PLAYER_TIME;
    Instance::GetAngularVelocity(&out, instance, 1, 0);
    ExpectNear(out, V(0, 0, 120), "segment at the player clock");

    for (const auto& bones : {std::pair{1, -1}, std::pair{-1, -1}, std::pair{2, 0}, std::pair{0, 2}}) {
        out = V(9, 9, 9);
        Instance::GetAngularVelocity(&out, instance, bones.first, bones.second);
        EXPECT_EQ(out, V(0, 0, 0)) << bones.first << ", " << bones.second;
    }
    Instance::GetAngularVelocity(&out, nullptr, 0, 0);
    EXPECT_EQ(out, V(0, 0, 0));
}

TEST_F(InstanceUtilityTest, AttachToBoneTakesBoneIndicesAndAttachmentPointIds) {
    Instance* parent = MakeParent();
    struct Case {
        int32_t parentPoint;
        int32_t childPoint;
        uint8_t parentKind;
        int16_t parentIndex;
        uint8_t childKind;
        int16_t childIndex;
        bool moved;
        qel::Vector3 position;
    };
    using K = qel::AttachKind;
    const Case cases[] = {
        {1, 0, K::AttachKind_Bone, 1, K::AttachKind_Bone, 0, true, V(10, 0, 3)},
        {-5, -3, K::AttachKind_PointId, 5, K::AttachKind_PointId, 3, true, V(10, 0, 2)},
        // A bone past the parent's count or a point it does not have: attached, but not moved there.
        {7, 2, K::AttachKind_Bone, 7, K::AttachKind_Bone, 2, false, {}},
        {-9, 0, K::AttachKind_PointId, 9, K::AttachKind_Bone, 0, false, {}},
    };
    for (const Case& c : cases) {
        Instance* child = Make(V(-4, -4, -4));
        Instance::AttachToBone(child, parent, c.parentPoint, c.childPoint);
        const qel::HierarchyComponent* h = child->m_hierarchy;
        EXPECT_EQ(h->GetParentInstance(), parent) << c.parentPoint;
        EXPECT_EQ(h->GetParentKind(), c.parentKind) << c.parentPoint;
        EXPECT_EQ(h->GetParentIndex(), c.parentIndex) << c.parentPoint;
        EXPECT_EQ(h->GetChildKind(), c.childKind) << c.parentPoint;
        EXPECT_EQ(h->GetChildIndex(), c.childIndex) << c.parentPoint;
        ExpectNear(child->m_position, c.moved ? c.position : V(-4, -4, -4),
                   "point " + std::to_string(c.parentPoint));
        EXPECT_TRUE(TracksWorldState(child)) << "the child's hierarchy is marked as changed";
    }
    // A gone child or parent, or a point past the 16-bit index: nothing happens.
    Instance stray;
    Instance* child = Make(V(-4, -4, -4));
    Instance::AttachToBone(&stray, parent, 1, 0);
    Instance::AttachToBone(child, &stray, 1, 0);
    Instance::AttachToBone(child, parent, 40000, 0);
    Instance::AttachToBone(nullptr, parent, 1, 0);
    EXPECT_EQ(child->m_hierarchy->GetParent(), 0u);
    EXPECT_EQ(child->m_position, V(-4, -4, -4));
    EXPECT_FALSE(TracksWorldState(child));
}

TEST_F(InstanceUtilityTest, AttachToBoneRefFollowsTheReferenceKind) {
    Instance* parent = MakeParent();
    struct Case {
        const char* name;
        qel::BoneRef ref;
        int32_t childPoint;
        bool attached;
        uint8_t parentKind;
        int16_t parentIndex;
        uint8_t childKind;
        int16_t childIndex;
        bool moved;
        qel::Vector3 position;
    };
    using K = qel::AttachKind;
    const Case cases[] = {
        {"bone index",
         {1, 0, 1},
         -5,
         true,
         K::AttachKind_Bone,
         1,
         K::AttachKind_PointId,
         5,
         true,
         V(10, 0, 3)},
        {"bone id", {2, 0, 42}, 2, true, K::AttachKind_Bone, 1, K::AttachKind_Bone, 2, true, V(10, 0, 3)},
        {"point by index",
         {3, 0, 0},
         0,
         true,
         K::AttachKind_PointIndex,
         0,
         K::AttachKind_Bone,
         0,
         true,
         V(11, 0, 0)},
        {"kind 0, value 0",
         {0, 0, 0},
         -5,
         true,
         K::AttachKind_Bone,
         0,
         K::AttachKind_PointId,
         5,
         true,
         V(10, 0, 0)},
        {"kind 0, other value", {0, 0, 1}, -5, false, 0, 0, 0, 0, true, V(10, 0, 3)},
        {"kind 4: no attach, still moved", {4, 0, 5}, 0, false, 0, 0, 0, 0, true, V(10, 0, 2)},
        {"kind 4, no such point", {4, 0, 9}, 0, false, 0, 0, 0, 0, false, {}},
        {"bone past the count", {1, 0, 5}, 0, true, K::AttachKind_Bone, 5, K::AttachKind_Bone, 0, false, {}},
    };
    for (const Case& c : cases) {
        Instance* child = Make(V(-4, -4, -4));
        Instance::AttachToBoneRef(child, parent, c.ref, c.childPoint);
        const qel::HierarchyComponent* h = child->m_hierarchy;
        EXPECT_EQ(h->GetParentInstance(), c.attached ? parent : nullptr) << c.name;
        if (c.attached) {
            EXPECT_EQ(h->GetParentKind(), c.parentKind) << c.name;
            EXPECT_EQ(h->GetParentIndex(), c.parentIndex) << c.name;
            EXPECT_EQ(h->GetChildKind(), c.childKind) << c.name;
            EXPECT_EQ(h->GetChildIndex(), c.childIndex) << c.name;
        }
        ExpectNear(child->m_position, c.moved ? c.position : V(-4, -4, -4), c.name);
        EXPECT_TRUE(TracksWorldState(child)) << c.name;
    }
}

TEST_F(InstanceUtilityTest, AttachToNearestBoneKeepsTheChildsPlace) {
    Instance* parent = MakeParent();
    Instance* child = Make(V(10, 0, 2.5f));
    EXPECT_TRUE(Instance::AttachToNearestBone(child, parent, V(10, 0, 2.9f)));
    EXPECT_EQ(child->m_hierarchy->GetParentInstance(), parent);
    EXPECT_EQ(child->m_hierarchy->GetParentIndex(), 1);
    EXPECT_EQ(child->m_hierarchy->GetChildIndex(), 0);
    EXPECT_EQ(child->m_hierarchy->GetAttachFlags(),
              qel::HierarchyComponent::AF_OFFSET | qel::HierarchyComponent::AF_NO_SCALE);
    // The offset keeps the child 0.5 below bone 1.
    ExpectNear(child->m_hierarchy->GetOffset()[3], V(0, 0, -0.5f), "offset");
    Instance stray;
    EXPECT_FALSE(Instance::AttachToNearestBone(&stray, parent, V(0, 0, 0)));
}

TEST_F(InstanceUtilityTest, SpawnAttachedPutsTheChildPointOnTheParentPoint) {
    Instance* parent = MakeParent();
    // Bone 1 turned a quarter about z.
    SetBone(parent, 1, At(V(0, 0, 1.5707964f), V(10, 0, 3)));
    // Child point: the attachment point id 3 (kind 0, value 3), at (1, 0, 1) from the new instance's root.
    Instance* born = Instance::SpawnAttachedAtBone(parent, qel::BoneRef{1, 0, 1}, 0, -3, 11, 12);
    ASSERT_NE(born, nullptr);
    // The root is placed at P × (the point's offset)⁻¹: (10, 0, 3) less (1, 0, 1) turned a quarter.
    ExpectNear(born->m_position, V(10, -1, 2), "root");
    qel::Matrix point;
    ASSERT_TRUE(born->GetAttachMatrixById(3, &point));
    ExpectNear(point[3], V(10, 0, 3), "the child point lies on the parent point");
    ExpectNear(point[0], V(0, 1, 0), "and is turned as it");
    const qel::HierarchyComponent* h = born->m_hierarchy;
    EXPECT_EQ(h->GetParentInstance(), parent);
    EXPECT_EQ(h->GetParentKind(), qel::AttachKind_Bone);
    EXPECT_EQ(h->GetParentIndex(), 1);
    EXPECT_EQ(h->GetChildKind(), qel::AttachKind_PointId);
    EXPECT_EQ(h->GetChildIndex(), 3);
    EXPECT_TRUE(TracksWorldState(born));
    EXPECT_EQ(Instance::GetStreamUnitId(born), 7u) << "born in the parent's stream unit";
    EXPECT_NE(s_bornFlags & InstanceBirthParams::BF_COPIED, 0u);
    EXPECT_EQ(s_bornValues[0], 11u);
    EXPECT_EQ(s_bornValues[1], 12u);
}

TEST_F(InstanceUtilityTest, SpawnAttachedWithoutAChildPointHangsAtPointZero) {
    Instance* parent = MakeParent();
    const qel::Vector3 turned{0.3f, 0.4f, 0.5f, 0.0f};
    SetBone(parent, 0, At(turned, V(10, 0, 0)));
    struct Case {
        const char* name;
        Instance* (*spawn)(Instance* parent);
        uint8_t parentKind;
        int16_t parentIndex;
    };
    const Case cases[] = {
        {"points: -5 is the attachment point id 5, child 0 is none",
         [](Instance* p) { return Instance::SpawnAttachedAtPoints(p, -5, 0, 0, 0, 0); },
         qel::AttachKind_PointId, 5},
        {"bone: child 0 is none",
         [](Instance* p) {
             return Instance::SpawnAttachedAtBone(p, qel::BoneRef{1, 0, 0}, 0, 0, 0, 0);
         },
         qel::AttachKind_Bone, 0},
        {"a child reference of kind 1, value 0 does not count",
         [](Instance* p) {
             const qel::BoneRef child{1, 0, 0};
             return Instance::SpawnAttached(p, qel::BoneRef{1, 0, 0}, 0, &child, 0, 0);
         },
         qel::AttachKind_Bone, 0},
        {"nor one of kind 0 with a value below 1",
         [](Instance* p) {
             const qel::BoneRef child{0, 0, -2};
             return Instance::SpawnAttached(p, qel::BoneRef{1, 0, 0}, 0, &child, 0, 0);
         },
         qel::AttachKind_Bone, 0},
    };
    qel::Matrix expected;
    for (const Case& c : cases) {
        Instance* born = c.spawn(parent);
        ASSERT_NE(born, nullptr) << c.name;
        const qel::HierarchyComponent* h = born->m_hierarchy;
        EXPECT_EQ(h->GetParentInstance(), parent) << c.name;
        EXPECT_EQ(h->GetParentKind(), c.parentKind) << c.name;
        EXPECT_EQ(h->GetParentIndex(), c.parentIndex) << c.name;
        EXPECT_EQ(h->GetChildKind(), qel::AttachKind_Bone) << c.name;
        EXPECT_EQ(h->GetChildIndex(), 0) << c.name;
        // Born at the parent point and turned as it.
        ASSERT_TRUE(parent->GetBoneTransform(c.parentKind == qel::AttachKind_PointId ? 4 : 1, c.parentIndex,
                                             &expected, false));
        qel::Matrix world;
        born->GetWorldMatrix(&world);
        for (int row = 0; row < 4; ++row) {
            ExpectNear(world[row], expected[row], std::string(c.name) + ", row " + std::to_string(row));
        }
    }
}

TEST_F(InstanceUtilityTest, SpawnAttachedRefusesWhatCannotBeBorn) {
    Instance* parent = MakeParent();
    Instance stray;
    EXPECT_EQ(Instance::SpawnAttachedAtBone(&stray, qel::BoneRef{1, 0, 0}, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(Instance::SpawnAttachedAtPoints(parent, 0, 0, 70000, 0, 0), nullptr);
    parent->m_streamUnitId = 0; // no stream unit to be born in
    EXPECT_EQ(Instance::SpawnAttachedAtBone(parent, qel::BoneRef{1, 0, 0}, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(InstanceArray::Get().GetCount(), 1u);
    EXPECT_EQ(parent->m_hierarchy->GetFirstChild(), 0u);
}

// The instance in a zone whose "physical" data asks for a rigid body.
class DropAsPhysicsObjectTest : public InstanceUtilityTest {
protected:
    void SetUp() override {
        InstanceUtilityTest::SetUp();
        ashdata::ZoneSectionBuilder builder(ZoneId, "object");
        std::string physical(80, '\0');
        const uint32_t flags = qel::PhysicalFlag_RigidBody;
        std::memcpy(physical.data() + qel::PhysicalData_Flags, &flags, sizeof(flags));
        builder.AddTypeData("physical", physical);
        builder.AddTypeDataPointer(qel::PhysicalData_Shape, qel::PhysicalData_BodyParams);
        builder.Build();
        const uint32_t size = builder.BuiltSize();
        m_zone.reset(new uint64_t[size / 8 + 1]());
        auto* base = reinterpret_cast<uint8_t*>(m_zone.get());
        builder.RelocateInto(base);
        uint8_t* record = nullptr;
        std::memcpy(&record, base, sizeof(record));
        ASSERT_TRUE(qel::ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, size));
        qel::ObjectZoneManager::Get()->OnZoneFileLoaded(ZoneId);
    }
    // A prop hanging on a parent whose root moved 4/30 along x and turned 0.1 about z in the last frame.
    Instance* MakeProp() {
        Instance* parent = Make(V(0, 0, 0));
        Instance* prop = Make(V(0, 0, 0));
        prop->m_objectRef = qel::ObjectZoneRef::Create(ZoneId);
        prop->m_flags |= Instance::IF_PLANNER_OBSTACLE;
        prop->m_hierarchy->AttachTo(parent, 0, 0, 0, 0);
        prop->m_transform->PreviousBones()[0] = At(V(0, 0, 0), V(0, 0, 0));
        prop->m_transform->Bones()[0] = At(V(0, 0, 0.1f), V(4.0f / 30.0f, 0, 0));
        return prop;
    }
    static constexpr uint32_t ZoneId = 0x515;
    std::unique_ptr<uint64_t[]> m_zone;
};

TEST_F(DropAsPhysicsObjectTest, HandsTheRootsMotionToTheNewBodyInOrder) {
    Instance* prop = MakeProp();
    EXPECT_TRUE(Instance::DropAsPhysicsObject(prop, 2.0f, -1.0f));
    EXPECT_EQ(prop->m_hierarchy->GetParent(), 0u) << "detached";
    EXPECT_NE(Instance::GetRigidbodyComponent(prop), nullptr);
    EXPECT_EQ(qel::CollisionScene::Get().Find(prop->GetHandle()).kind,
              qel::CollisionScene::BodyKind::RigidBody);
    // Out of physics (planner), registered (planner, navigation), then the body; a linear speed of 4
    // limited to 2 halves the angular velocity too when it has no limit of its own.
    const std::vector<std::string> expected = {"planner", "planner", "navigation",   "wake",
                                               "linear",  "angular", "modes 1 -1 -1"};
    EXPECT_EQ(s_log, expected);
    ExpectNear(s_linear, V(2, 0, 0), "linear");
    ExpectNear(s_angular, V(0, 0, 0.05f), "angular");
}

TEST_F(DropAsPhysicsObjectTest, LimitsTheVelocities) {
    struct Case {
        float maxLinear;
        float maxAngular;
        qel::Vector3 linear;
        qel::Vector3 angular;
    };
    const Case cases[] = {
        {-1.0f, -1.0f, V(4, 0, 0), V(0, 0, 0.1f)},    // no limits
        {10.0f, 0.5f, V(4, 0, 0), V(0, 0, 0.1f)},     // within both
        {2.0f, 1.0f, V(2, 0, 0), V(0, 0, 0.1f)},      // an angular limit of its own keeps the turn
        {2.0f, 0.08f, V(2, 0, 0), V(0, 0, 0.08f)},    // both limited
        {-1.0f, 0.025f, V(4, 0, 0), V(0, 0, 0.025f)}, // the turn alone
        {0.0f, -1.0f, V(0, 0, 0), V(0, 0, 0)},        // a limit of 0 stops both
    };
    for (const Case& c : cases) {
        s_log.clear();
        Instance* prop = MakeProp();
        Instance::DropAsPhysicsObject(prop, c.maxLinear, c.maxAngular);
        ASSERT_EQ(s_log.size(), 7u);
        const std::string limits = std::to_string(c.maxLinear) + ", " + std::to_string(c.maxAngular);
        ExpectNear(s_linear, c.linear, "linear at " + limits);
        ExpectNear(s_angular, c.angular, "angular at " + limits);
    }
}

TEST_F(DropAsPhysicsObjectTest, WithoutABodyOrWithBadMotionOnlyWhatIsSafeIsSet) {
    Instance* prop = MakeProp();
    prop->m_transform->Bones()[0][3].x = std::nanf("");
    EXPECT_TRUE(Instance::DropAsPhysicsObject(prop, -1.0f, -1.0f));
    EXPECT_EQ(s_log, (std::vector<std::string>{"planner", "planner", "navigation", "wake", "angular",
                                               "modes 1 -1 -1"}))
        << "a linear velocity that is not finite is not written";
    ExpectNear(s_angular, V(0, 0, 0.1f), "angular");

    s_log.clear();
    s_hasBody = false;
    s_collideModesAnswer = false;
    EXPECT_FALSE(Instance::DropAsPhysicsObject(MakeProp(), 2.0f, -1.0f)) << "the collide-mode answer";
    EXPECT_EQ(s_log, (std::vector<std::string>{"planner", "planner", "navigation", "modes 1 -1 -1"}));

    s_log.clear();
    Instance stray;
    EXPECT_FALSE(Instance::DropAsPhysicsObject(&stray, 2.0f, -1.0f));
    EXPECT_FALSE(Instance::DropAsPhysicsObject(nullptr, 2.0f, -1.0f));
    EXPECT_TRUE(s_log.empty());
}

TEST_F(DropAsPhysicsObjectTest, SetRotationAndFacingTurnsThePlayersFacingAndTheBody) {
    static uint32_t s_designFlags = 0;
    Instance::InstallEventTargetHooks(
        [](const qel::ObjectZone*) -> const uint32_t* { return &s_designFlags; });
    struct Case {
        uint32_t designFlags;
        bool body;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {0, false, {}},
        {Instance::DesignFlag_TakesFacing, false, {"facing"}},
        {0x1000, true, {"orientation"}},
        {Instance::DesignFlag_TakesFacing, true, {"facing", "orientation"}},
    };
    for (const Case& c : cases) {
        Instance* instance = Make(V(0, 0, 0));
        if (c.body) {
            instance->m_objectRef = qel::ObjectZoneRef::Create(ZoneId);
            instance->RegisterWithCollisionScene(true);
            ASSERT_NE(Instance::GetRigidbodyComponent(instance), nullptr);
        }
        s_designFlags = c.designFlags;
        s_log.clear();
        instance->SetRotationAndFacing(V(0, 0, 0.5f));
        EXPECT_NEAR(instance->m_rotation.z, 0.5f, 1e-6f);
        EXPECT_EQ(s_log, c.told) << c.designFlags << ", body " << c.body;
        if (c.body) {
            EXPECT_NEAR(s_orientation.z, std::sin(0.25f), 1e-5f);
            EXPECT_NEAR(s_orientation.w, std::cos(0.25f), 1e-5f);
        }
    }
    Instance::InstallEventTargetHooks(nullptr);
}

TEST_F(InstanceUtilityTest, HideAndRemoveTellsHidesSwitchesCollisionOffAndQueues) {
    Instance::InstallEventTargetHooks(&qel::ObjectZone::GetObjectFlags);
    ASSERT_TRUE(EventSystem::Create());
    Instance* instance = Make(V(0, 0, 0));
    qel::DrawableComponent* drawable = qel::DrawableComponent::Create(instance->GetHandle());
    ASSERT_NE(drawable, nullptr);
    int collide = 0;
    instance->SetComponent(reinterpret_cast<qel::CollideComponent*>(&collide),
                           qel::ComponentSlotOf<qel::CollideComponent>::Get());
    static Instance* s_target = nullptr;
    s_target = instance;
    EventListener heard(
        EventId(Instance::Event_HideAndRemove), instance,
        [](EventListener*, const EventId*, EventPayload* payload) {
            const qel::DrawableComponent* d = Instance::GetDrawableComponent(s_target);
            s_log.push_back("event " + std::to_string(payload->value) + ", hidden " +
                            (d->IsHidden() ? "1" : "0"));
        },
        0, EventListener::Mode_Register);
    const uint32_t queued = InstanceRemovalQueue::GetObject().GetCount();

    Instance::HideAndRemove(instance);
    EXPECT_EQ(s_log, (std::vector<std::string>{"event 0, hidden 0", "collision off, hidden 1, removed 0"}));
    EXPECT_TRUE(drawable->IsHidden());
    EXPECT_NE(instance->m_flags & Instance::IF_REMOVED, 0u);
    EXPECT_EQ(InstanceRemovalQueue::GetObject().GetCount(), queued + 1) << "on the object queue";
    instance->ClearComponentSlot(qel::ComponentSlotOf<qel::CollideComponent>::Get());

    // Without drawable and collision components it is still told and queued; a gone one is left alone.
    s_log.clear();
    Instance* bare = Make(V(0, 0, 0));
    Instance::HideAndRemove(bare);
    EXPECT_TRUE(s_log.empty());
    EXPECT_NE(bare->m_flags & Instance::IF_REMOVED, 0u);
    Instance stray;
    Instance::HideAndRemove(&stray);
    Instance::HideAndRemove(nullptr);
    EXPECT_EQ(InstanceRemovalQueue::GetObject().GetCount(), queued + 2);
}

TEST_F(InstanceUtilityTest, TranslatePoseTreeMovesTwoLevelsBelow) {
    Instance* root = Make(V(0, 0, 0));
    Instance* child = Make(V(0, 0, 0));
    Instance* sibling = Make(V(0, 0, 0));
    Instance* grandchild = Make(V(0, 0, 0));
    Instance* greatGrandchild = Make(V(0, 0, 0));
    child->m_hierarchy->AttachTo(root, 0, 0, 0, 0);
    sibling->m_hierarchy->AttachTo(root, 0, 0, 0, 0);
    grandchild->m_hierarchy->AttachTo(sibling, 0, 0, 0, 0);
    greatGrandchild->m_hierarchy->AttachTo(grandchild, 0, 0, 0, 0);
    Instance::TranslatePoseTree(root, V(1, 2, 3));
    for (Instance* moved : {root, child, sibling, grandchild}) {
        ExpectNear(moved->m_transform->Bones()[0][3], V(1, 2, 3),
                   "moved " + std::to_string(moved->GetUniqueID()));
    }
    ExpectNear(greatGrandchild->m_transform->Bones()[0][3], V(0, 0, 0), "three levels below");
    Instance::TranslatePoseTree(nullptr, V(1, 2, 3));
}

TEST_F(InstanceUtilityTest, EffectsFadeMakesTheComponentOnlyWhenNeeded) {
    Instance* instance = Make(V(0, 0, 0));
    Instance::SetEffectsFade(instance, 0.0f);
    EXPECT_EQ(Instance::GetEffectsFade(instance), 0.0f);
    EXPECT_TRUE(s_log.empty()) << "a fade of 0 makes no component";

    Instance::SetEffectsFade(instance, 0.4f);
    qel::FXComponent* effects = Instance::GetFXComponent(instance);
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(Instance::GetEffectsFade(instance), 0.4f);

    Instance::FadeOutEffects(instance, 2.0f);
    EXPECT_NEAR(effects->m_fadeRate, 0.4f / 60.0f, 1e-7f) << "the rest of the way over 2 s at 30 frames";
    EXPECT_EQ(effects->m_fadeDirection, -1);
    EXPECT_TRUE(effects->IsFading());
    Instance::ClearEffectsFadeFlag(instance);
    EXPECT_FALSE(effects->IsFading());
    Instance::FadeInEffects(instance, 0.0f, true);
    EXPECT_NEAR(effects->m_fadeRate, 0.6f / 0.01f, 1e-3f) << "at least 0.01 frames";
    EXPECT_EQ(effects->m_fadeDirection, 1);
    EXPECT_TRUE(effects->m_fadeInOption);
    EXPECT_TRUE(effects->IsFading());
    Instance::SetEffectsFade(instance, 0.0f);
    EXPECT_EQ(Instance::GetEffectsFade(instance), 0.0f) << "an existing component takes a fade of 0";
    EXPECT_EQ(s_log, std::vector<std::string>{"effects made"}) << "made once";

    // The flag operations make the component too; a gone instance gets none.
    Instance* other = Make(V(0, 0, 0));
    Instance::SetEffectsFadeFlag(other);
    ASSERT_NE(Instance::GetFXComponent(other), nullptr);
    EXPECT_TRUE(Instance::GetFXComponent(other)->IsFading());
    Instance stray;
    Instance::FadeOutEffects(&stray, 1.0f);
    EXPECT_EQ(Instance::GetEffectsFade(&stray), 0.0f);
    EXPECT_EQ(s_log.size(), 2u);
}

TEST_F(InstanceUtilityTest, CollisionClassAndSolidPrimitives) {
    Instance* player = Make(V(0, 0, 0));
    player->m_flags |= Instance::IF_PLAYER;
    Instance* object = Make(V(0, 0, 0));
    Instance::GetObjectComponent(object)->BindObjectType(6);
    Instance* bare = InstanceArray::Get().Alloc();
    EXPECT_EQ(Instance::GetCollisionClass(player), 10);
    EXPECT_EQ(Instance::GetCollisionClass(object), 6);
    EXPECT_EQ(Instance::GetCollisionClass(bare), 0);
    EXPECT_EQ(Instance::GetCollisionClass(nullptr), 0);

    InstanceServiceHooks hooks = RecordingHooks();
    hooks.primitiveCollideMode = [](const qel::HPrim* primitive) {
        return *reinterpret_cast<const int32_t*>(primitive);
    };
    SetInstanceServiceHooks(hooks);
    const int32_t modes[] = {0, 1, 2};
    for (const int32_t& mode : modes) {
        EXPECT_EQ(HPrimIsSolid(reinterpret_cast<const qel::HPrim*>(&mode)), mode == 1) << mode;
    }
    EXPECT_FALSE(HPrimIsSolid(nullptr));
}

class InstanceUtilityTeamTest : public namedvalue_test::NamedValueFixture {};

TEST_F(InstanceUtilityTeamTest, CombatTeamsAreFourToTwentyAndTwentyTwo) {
    Instance* instance = MakeInstance(0x99);
    EXPECT_FALSE(Instance::IsTeamInCombatRange(instance)) << "no team";
    qel::NamedValueComponent* component = qel::NamedValueComponent::CreateAndAttach(instance->GetHandle());
    ASSERT_NE(component, nullptr);
    const qel::Symbol team = qel::Symbol::FromName(qel::NamedValueCatalogue::GetName(531));
    for (int32_t value = 0; value <= 24; ++value) {
        component->SetInt(team, value);
        const bool expected = (value >= 4 && value <= 20) || value == 22;
        EXPECT_EQ(Instance::IsTeamInCombatRange(instance), expected) << value;
    }
}

} // namespace
