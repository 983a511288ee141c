#include "game/gameplay/PortableComponent.h"

#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"

#include <gtest/gtest.h>

namespace {

TEST(PortableComponentTest, RemoveTakesTheComponentOffItsInstanceAndReturnsItsSlot) {
    InstanceArray& table = InstanceArray::Get();
    table.Setup("InstanceArray");
    Instance* a = table.Alloc();
    EXPECT_EQ(PortableComponent::Create(a->GetHandle() & 0xFFFFFFFFull), nullptr); // serial 0
    PortableComponent* portable = PortableComponent::Create(a->GetHandle());
    ASSERT_NE(portable, nullptr);
    EXPECT_EQ(Instance::GetPortableComponent(a->GetHandle()), portable);
    EXPECT_EQ(PortableComponent::GetPool().GetLiveCount(), 1u);
    PortableComponent::Remove(uint32_t(a->GetHandle()));
    EXPECT_EQ(Instance::GetPortableComponent(a->GetHandle()), nullptr);
    EXPECT_EQ(PortableComponent::GetPool().GetLiveCount(), 0u);
    EXPECT_TRUE(PortableComponent::GetPool().Begin().IsEnd());
    table.Clear();
}

} // namespace
