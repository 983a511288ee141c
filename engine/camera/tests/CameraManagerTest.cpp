#include "engine/camera/CameraManager.h"

#include "engine/camera/CameraComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/InstanceServices.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraManagerTest, ViewPositionsFollowTheOriginAndUnitOffsetsSumUp) {
    CameraManager* manager = CameraManager::Get();
    manager->Reset();
    manager->SetViewVectorB(3, {1, 2, 3, 0});
    manager->ShiftOrigin({10, 0, -5, 7});
    EXPECT_EQ(manager->GetViewVectorB(3), (qel::Vector3{11, 2, -2, 0}));
    EXPECT_EQ(manager->GetViewVectorB(0), (qel::Vector3{10, 0, -5, 0}));
    manager->Reset();

    CameraUnitOffsets::Clear();
    qel::Vector3 sum;
    EXPECT_FALSE(CameraUnitOffsets::Get(4, &sum));
    CameraUnitOffsets::Add(4, {0, 0, 0, 0});
    EXPECT_TRUE(CameraUnitOffsets::Get(4, &sum)) << "a zero offset still records the unit";
    CameraUnitOffsets::Add(4, {100, 0, 0, 0});
    CameraUnitOffsets::Add(4, {0.00001f, -50, 0, 0});
    ASSERT_TRUE(CameraUnitOffsets::Get(4, &sum));
    EXPECT_FLOAT_EQ(sum.x, 100.00001f);
    EXPECT_FLOAT_EQ(sum.y, -50.0f);
    CameraUnitOffsets::Forget(4);
    EXPECT_FALSE(CameraUnitOffsets::Get(4, &sum));
}

TEST(CameraManagerTest, AnInstanceHasOneCameraComponentWithItsTeleportedFlagUntilItIsDestroyed) {
    InstanceArray::Get().Setup("InstanceArray");
    Instance* instance = InstanceArray::Get().Alloc();
    EXPECT_EQ(instance->GetOrCreateCameraComponent(), nullptr); // the camera services are not connected
    CameraManager::InstallInstanceServices();
    CameraManager* manager = CameraManager::Get();
    const uint32_t before = manager->GetCameraComponentCount();
    EXPECT_EQ(manager->GetCameraComponent(instance->GetHandle(), false), nullptr);

    CameraComponent* camera = instance->GetOrCreateCameraComponent();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(instance->GetOrCreateCameraComponent(), camera);
    EXPECT_EQ(camera->GetTargetInstance(), instance);
    EXPECT_FALSE(instance->WasCameraTeleported());
    instance->SetCameraTeleported();
    EXPECT_TRUE(instance->WasCameraTeleported());
    EXPECT_EQ(manager->GetCameraComponentCount(), before + 1);

    instance->Kill(false);
    Instance::ProcessRemovalQueues(false, false);
    EXPECT_EQ(manager->GetCameraComponentCount(), before);
    EXPECT_EQ(manager->GetCameraComponent(0, true), nullptr);

    for (uint32_t i = 0; i < uint32_t(Instance::RemovalStep::Count); ++i) {
        Instance::SetRemovalStep(Instance::RemovalStep(i), nullptr);
    }
    SetInstanceServiceHooks({});
    InstanceRemovalQueue::GetMain().Clear();
    InstanceArray::Get().Clear();
}

} // namespace
