#include "engine/camera/CameraManager.h"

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

} // namespace
