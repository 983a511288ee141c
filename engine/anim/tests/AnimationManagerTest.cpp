#include "engine/anim/AnimationManager.h"

#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"

#include <gtest/gtest.h>

namespace {

// The animation frame rebuilds the roots queued before it and leaves the lists empty and the rebuild done.
TEST(AnimationManagerTest, TheFrameRebuildsQueuedRootsAndWaitsForThem) {
    InstanceArray::Get().Setup("InstanceArray");
    Instance* instance = InstanceArray::Get().Alloc();
    qel::TransformComponent::Create(instance->GetHandle());
    qel::HierarchyComponent::Create(instance->GetHandle());
    instance->SetLifecycleState(Instance::LIFECYCLE_LIVE);
    instance->SetStateFlags(Instance::ISF_INITIALISED);
    instance->BuildInitialBoneMatrices();
    instance->SetPosition(qel::Vector3{2.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_EQ(Instance::GetRootListCount(), 1u);

    qel::AnimationManager::StartFrame();
    EXPECT_FLOAT_EQ(instance->m_transform->Bones()[0][3].x, 2.0f);
    EXPECT_EQ(Instance::GetRootListCount(), 0u);
    EXPECT_FALSE(Instance::AreTransformJobsRunning());
    // Root queueing is no longer deferred: a change queues the root in the list again.
    instance->SetPosition(qel::Vector3{3.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(Instance::GetRootListCount(), 1u);
    qel::AnimationManager::StartFrame();
    EXPECT_FLOAT_EQ(instance->m_transform->Bones()[0][3].x, 3.0f);

    Instance::ProcessTransformUpdateList();
    qel::TransformComponent::Remove(uint32_t(instance->GetHandle()));
    qel::HierarchyComponent::Remove(uint32_t(instance->GetHandle()));
    InstanceArray::Get().Clear();
}

} // namespace
