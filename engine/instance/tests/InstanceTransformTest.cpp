#include "engine/instance/Instance.h"

#include "engine/core/job/JobWorkers.h"
#include "engine/core/math/Euler.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

void ExpectNear(const qel::Vector3& a, const qel::Vector3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// One frame of the transform side: previous values, then the root rebuild as the animation frame runs it.
void RunTransformFrame() {
    Instance::ProcessTransformUpdateList();
    Instance::DeferRootQueueing();
    Instance::ProcessRootList();
    Instance::FinishTransformJobs();
}

class InstanceTransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        // Entries an earlier test left in the update list name freed instances: they go first.
        Instance::ProcessTransformUpdateList();
    }
    void TearDown() override {
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            qel::TransformComponent::Remove(uint32_t(it->GetHandle()));
            qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
        }
        table.Clear();
        RunTransformFrame(); // every list and ring empties (their handles are stale now)
    }
    // A live, initialised instance with transform and hierarchy components and built matrices.
    Instance* Make(const qel::Vector3& position, uint32_t bones = 1) {
        Instance* instance = table.Alloc();
        EXPECT_NE(instance, nullptr);
        qel::TransformComponent* transform = qel::TransformComponent::Create(instance->GetHandle());
        transform->SetLayout(bones, false);
        qel::HierarchyComponent::Create(instance->GetHandle());
        instance->SetLifecycleState(Instance::LIFECYCLE_LIVE);
        instance->SetStateFlags(Instance::ISF_INITIALISED);
        instance->m_position = position;
        instance->m_prevPosition = position;
        instance->BuildInitialBoneMatrices();
        return instance;
    }
    static qel::Vector3 BoneTranslation(const Instance* instance) { return instance->m_transform->Bones()[0][3]; }
    InstanceArray& table = InstanceArray::Get();
};

TEST_F(InstanceTransformTest, SettersReachTheBoneMatricesAfterOnePass) {
    const qel::Vector3 angles{0.3f, -0.2f, 1.1f, 0.0f};
    qel::Matrix rotation;
    qel::EulerXYZToMatrix(rotation, angles);
    qel::Quat quat;
    qel::MatrixToQuat(quat, rotation);
    qel::Matrix placed = rotation;
    placed[3] = qel::Vector3{4.0f, 5.0f, 6.0f, 1.0f};
    struct Case {
        const char* name;
        void (*set)(Instance* instance, const qel::Vector3& angles, const qel::Quat& quat, const qel::Matrix& placed);
        qel::Vector3 position;
        bool rotated;
    };
    const Case cases[] = {
        {"position", [](Instance* i, const qel::Vector3&, const qel::Quat&, const qel::Matrix&) {
             i->SetPosition(qel::Vector3{1.0f, 2.0f, 3.0f, 0.0f});
         }, {1.0f, 2.0f, 3.0f, 0.0f}, false},
        {"Euler rotation", [](Instance* i, const qel::Vector3& a, const qel::Quat&, const qel::Matrix&) {
             i->SetRotationEuler(a);
         }, {0.0f, 0.0f, 0.0f, 0.0f}, true},
        {"quaternion", [](Instance* i, const qel::Vector3&, const qel::Quat& q, const qel::Matrix&) { i->SetRotation(q); },
         {0.0f, 0.0f, 0.0f, 0.0f}, true},
        {"matrix", [](Instance* i, const qel::Vector3&, const qel::Quat&, const qel::Matrix& m) { i->SetTransform(m); },
         {4.0f, 5.0f, 6.0f, 0.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance* instance = Make(qel::Vector3{});
        c.set(instance, angles, quat, placed);
        EXPECT_NE(instance->m_flags & Instance::IF_MOVED, 0u);
        EXPECT_NE(instance->GetStateFlags() & Instance::ISF_ROOT_QUEUED, 0u);
        EXPECT_EQ(Instance::GetTransformUpdateCount(), 1u);
        RunTransformFrame();
        const qel::Matrix& bone = instance->m_transform->Bones()[0];
        ExpectNear(bone[3], c.position);
        const qel::Matrix& expected = c.rotated ? rotation : qel::Matrix::Identity();
        for (int row = 0; row < 3; ++row) {
            ExpectNear(bone[row], expected[row]);
        }
        EXPECT_NE(instance->m_flags & Instance::IF_BONES_REBUILT, 0u);
        // The next frame copies the new values into the previous ones; the built matrices now agree with
        // the stored values, so nothing is queued or rebuilt any more.
        RunTransformFrame();
        ExpectNear(instance->m_prevPosition, c.position);
        EXPECT_EQ(Instance::GetRootListCount(), 0u);
        EXPECT_FALSE(instance->TransformChanged());
        instance->UpdateTransforms(true);
        EXPECT_EQ(instance->m_flags & Instance::IF_BONES_REBUILT, 0u);
    }
}

TEST_F(InstanceTransformTest, UnchangedValuesQueueNothing) {
    Instance* instance = Make(qel::Vector3{1.0f, 1.0f, 1.0f, 0.0f});
    instance->SetPosition(qel::Vector3{1.0f, 1.0f, 1.0f, 0.0f});
    instance->SetRotationEuler(qel::Vector3{});
    qel::Quat identity;
    instance->SetRotation(identity);
    EXPECT_EQ(instance->m_flags & Instance::IF_MOVED, 0u);
    EXPECT_EQ(Instance::GetTransformUpdateCount(), 0u);
    EXPECT_EQ(Instance::GetRootListCount(), 0u);
    // The same new position twice is queued once.
    instance->SetPosition(qel::Vector3{2.0f, 1.0f, 1.0f, 0.0f});
    instance->SetPosition(qel::Vector3{2.0f, 1.0f, 1.0f, 0.0f});
    EXPECT_EQ(Instance::GetTransformUpdateCount(), 1u);
    EXPECT_EQ(Instance::GetRootListCount(), 1u);
}

TEST_F(InstanceTransformTest, ChildrenFollowTheirParentThroughTheRootOnly) {
    Instance* parent = Make(qel::Vector3{10.0f, 0.0f, 0.0f, 0.0f});
    Instance* child = Make(qel::Vector3{11.0f, 0.0f, 2.0f, 0.0f});
    Instance* grandchild = Make(qel::Vector3{11.0f, 3.0f, 2.0f, 0.0f});
    child->m_hierarchy->AttachKeepingOffset(parent, qel::AttachKind_Bone, 0, qel::AttachKind_Bone, 0, false);
    grandchild->m_hierarchy->AttachKeepingOffset(child, qel::AttachKind_Bone, 0, qel::AttachKind_Bone, 0, false);
    RunTransformFrame();

    // A change below the root queues the root, never the attached instance itself.
    grandchild->QueueRootTransformBuild();
    EXPECT_EQ(grandchild->GetStateFlags() & Instance::ISF_ROOT_QUEUED, 0u);
    EXPECT_NE(parent->GetStateFlags() & Instance::ISF_ROOT_QUEUED, 0u);

    parent->SetPosition(qel::Vector3{20.0f, 0.0f, 0.0f, 0.0f});
    RunTransformFrame();
    ExpectNear(BoneTranslation(child), qel::Vector3{21.0f, 0.0f, 2.0f, 0.0f});
    ExpectNear(child->m_position, qel::Vector3{21.0f, 0.0f, 2.0f, 0.0f});
    ExpectNear(BoneTranslation(grandchild), qel::Vector3{21.0f, 3.0f, 2.0f, 0.0f});

    // A quarter turn of the parent carries the child's offset round with it.
    parent->SetRotationEuler(qel::Vector3{0.0f, 0.0f, 1.5707964f, 0.0f});
    RunTransformFrame();
    ExpectNear(BoneTranslation(child), qel::Vector3{20.0f, 1.0f, 2.0f, 0.0f});
    ExpectNear(child->m_rotation, qel::Vector3{0.0f, 0.0f, 1.5707964f, 0.0f});
}

TEST_F(InstanceTransformTest, DetachedAndStaleParentsAreNotFollowed) {
    Instance* parent = Make(qel::Vector3{0.0f, 0.0f, 0.0f, 0.0f});
    Instance* child = Make(qel::Vector3{1.0f, 0.0f, 0.0f, 0.0f});
    child->m_hierarchy->AttachKeepingOffset(parent, qel::AttachKind_Bone, 0, qel::AttachKind_Bone, 0, false);
    RunTransformFrame();
    child->m_hierarchy->Detach();
    parent->SetPosition(qel::Vector3{5.0f, 0.0f, 0.0f, 0.0f});
    RunTransformFrame();
    ExpectNear(BoneTranslation(child), qel::Vector3{1.0f, 0.0f, 0.0f, 0.0f});

    // A parent whose slot was freed without a detach: the child is a root of its own again.
    Instance* other = Make(qel::Vector3{0.0f, 0.0f, 0.0f, 0.0f});
    child->m_hierarchy->AttachKeepingOffset(other, qel::AttachKind_Bone, 0, qel::AttachKind_Bone, 0, false);
    qel::TransformComponent::Remove(uint32_t(other->GetHandle()));
    qel::HierarchyComponent::Remove(uint32_t(other->GetHandle()));
    table.Free(other);
    EXPECT_EQ(child->m_hierarchy->GetParentInstance(), nullptr);
    EXPECT_EQ(child->FindHierarchyRoot(), child);
    child->SetPosition(qel::Vector3{7.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_NE(child->GetStateFlags() & Instance::ISF_ROOT_QUEUED, 0u);
    RunTransformFrame();
    ExpectNear(BoneTranslation(child), qel::Vector3{7.0f, 0.0f, 0.0f, 0.0f});
}

TEST_F(InstanceTransformTest, RootsQueuedWhileDeferredAreRebuiltInTheNextPass) {
    Instance* instance = Make(qel::Vector3{});
    Instance::DeferRootQueueing();
    instance->SetPosition(qel::Vector3{3.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(Instance::GetRootListCount(), 0u); // in the deferred-root ring
    Instance::ProcessRootList();
    Instance::FinishTransformJobs();
    EXPECT_EQ(Instance::GetRootListCount(), 1u); // requeued for the next pass
    ExpectNear(BoneTranslation(instance), qel::Vector3{});
    RunTransformFrame();
    ExpectNear(BoneTranslation(instance), qel::Vector3{3.0f, 0.0f, 0.0f, 0.0f});
}

TEST_F(InstanceTransformTest, FullListsAndRingsRefuseAndLeaveTheQueuedFlagClear) {
    std::vector<Instance*> all;
    for (uint32_t i = 0; i < 12001; ++i) {
        Instance* instance = table.Alloc();
        ASSERT_NE(instance, nullptr);
        all.push_back(instance);
        instance->QueueTransformUpdate();
    }
    EXPECT_EQ(Instance::GetTransformUpdateCount(), 12000u);
    EXPECT_EQ(all.back()->GetStateFlags() & Instance::ISF_TRANSFORM_QUEUED, 0u);
    Instance::ProcessTransformUpdateList();
    EXPECT_EQ(all.front()->GetStateFlags() & Instance::ISF_TRANSFORM_QUEUED, 0u);
    all.back()->QueueTransformUpdate(); // queued again on the next change
    EXPECT_EQ(Instance::GetTransformUpdateCount(), 1u);
    Instance::ProcessTransformUpdateList();

    // The deferred-root ring holds 2048 roots; the rest are refused, not written past its end.
    Instance::DeferRootQueueing();
    for (uint32_t i = 0; i < 2100; ++i) {
        all[i]->QueueRootTransformBuild();
    }
    Instance::ProcessRootList();
    Instance::FinishTransformJobs();
    EXPECT_EQ(Instance::GetRootListCount(), 2048u);
    EXPECT_NE(all[2047]->GetStateFlags() & Instance::ISF_ROOT_QUEUED, 0u);
    EXPECT_EQ(all[2048]->GetStateFlags() & Instance::ISF_ROOT_QUEUED, 0u);
}

TEST_F(InstanceTransformTest, BoneQueriesAndVelocity) {
    Instance* instance = Make(qel::Vector3{1.0f, 2.0f, 3.0f, 0.0f}, 3);
    qel::Matrix m;
    EXPECT_FALSE(instance->GetBoneTransform(0, -1, &m, false));
    ASSERT_TRUE(instance->GetBoneTransform(0, 7, &m, false)); // past the count: bone 0
    ExpectNear(m[3], qel::Vector3{1.0f, 2.0f, 3.0f, 0.0f});
    EXPECT_FALSE(instance->GetBoneTransform(1, 3, &m, false));
    EXPECT_FALSE(instance->GetAttachMatrixById(4, &m)); // no attachment-point source
    qel::Vector3 velocity{9.0f, 9.0f, 9.0f, 0.0f};
    instance->GetVelocity(&velocity);
    ExpectNear(velocity, qel::Vector3{});
    EXPECT_EQ(instance->FindClosestBone(qel::Vector3{1.0f, 2.0f, 3.0f, 0.0f}), 0);
    Instance* bare = table.Alloc();
    ExpectNear(bare->GetFacingVector(), qel::Vector3{0.0f, -1.0f, 0.0f, 0.0f});
    EXPECT_EQ(bare->GetBoneMatrices(), nullptr);
    EXPECT_FALSE(bare->GetBoneTransform(0, 0, &m, false));

    // One frame's move of 3 units at 1/30 s a frame is 90 units a second.
    Instance::FrameInputs inputs;
    Instance::SetFrameInputs(inputs);
    instance->SetPosition(qel::Vector3{4.0f, 2.0f, 3.0f, 0.0f});
    RunTransformFrame();
    instance->GetVelocity(&velocity);
    ExpectNear(velocity, qel::Vector3{90.0f, 0.0f, 0.0f, 0.0f}, 1e-2f);
}

// The rebuild on the job workers: many roots with attached children, each child reading a point that a
// sibling provides, so that the workers append to the sibling-order queue at the same time.
TEST_F(InstanceTransformTest, TheRebuildRunsOnTheJobWorkers) {
    qel::CreateJobWorkers(4);
    Instance::SetAttachPointSource([](const Instance*, bool byId, int32_t value, Instance::AttachPoint* out) {
        if (!byId || value != 7) {
            return false;
        }
        out->bone = 0;
        out->local[3] = qel::Vector3{0.0f, 0.0f, 1.0f, 1.0f};
        return true;
    });
    struct Tree {
        Instance* root;
        Instance* provider;
        Instance* reader;
    };
    std::vector<Tree> trees;
    for (uint32_t i = 0; i < 400; ++i) {
        Tree tree{Make(qel::Vector3{float(i), 0.0f, 0.0f, 0.0f}), Make(qel::Vector3{float(i), 1.0f, 0.0f, 0.0f}),
                  Make(qel::Vector3{})};
        tree.provider->m_hierarchy->AttachKeepingOffset(tree.root, qel::AttachKind_Bone, 0, qel::AttachKind_Bone, 0,
                                                        false);
        tree.root->m_hierarchy->SetAttachPointProvider(7, tree.provider->GetHandle());
        tree.reader->m_hierarchy->AttachTo(tree.root, qel::AttachKind_PointId, 7, qel::AttachKind_Bone, 0);
        trees.push_back(tree);
    }
    RunTransformFrame();
    // Each reader came first in its parent's list and read its provider before the provider's rebuild.
    EXPECT_EQ(qel::HierarchyComponent::GetSiblingOrderCount(), 400u);
    qel::HierarchyComponent::ProcessSiblingOrders();
    for (const Tree& tree : trees) {
        EXPECT_EQ(tree.root->m_hierarchy->GetFirstChildInstance(), tree.provider);
        tree.root->SetPosition(tree.root->m_position + qel::Vector3{0.0f, 0.0f, 10.0f, 0.0f});
    }
    RunTransformFrame();
    EXPECT_EQ(qel::HierarchyComponent::GetSiblingOrderCount(), 0u);
    for (const Tree& tree : trees) {
        ExpectNear(BoneTranslation(tree.provider), tree.root->m_position + qel::Vector3{0.0f, 1.0f, 0.0f, 0.0f});
        ExpectNear(BoneTranslation(tree.reader), tree.root->m_position + qel::Vector3{0.0f, 1.0f, 1.0f, 0.0f});
    }
    Instance::SetAttachPointSource(nullptr);
    qel::StopJobWorkers();
}

} // namespace
