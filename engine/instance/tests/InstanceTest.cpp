#include "engine/instance/Instance.h"

#include "engine/instance/InstanceArray.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override { InstanceArray::Get().Setup("InstanceArray"); }
    void TearDown() override { InstanceArray::Get().Clear(); }
    InstanceArray& table = InstanceArray::Get();
};

TEST_F(InstanceTest, HandlesOfFreedSlotsGoStaleAndTheLowestSlotIsReused) {
    EXPECT_STREQ(table.GetName(), "InstanceArray");
    EXPECT_EQ(table.GetSerialCounter() & 0xF0000000u, 0xD0000000u);
    Instance* a = table.Alloc();
    Instance* b = table.Alloc();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(uint32_t(a->GetHandle()), 0u);
    EXPECT_EQ(uint32_t(b->GetHandle()), 1u);
    EXPECT_EQ(Instance::FromHandle(a->GetHandle()), a);
    const uint64_t oldHandle = a->GetHandle();
    table.Free(a);
    EXPECT_EQ(Instance::FromHandle(oldHandle), nullptr);
    Instance* again = table.Alloc();
    EXPECT_EQ(uint32_t(again->GetHandle()), 0u);
    EXPECT_NE(again->GetHandle(), oldHandle);
    EXPECT_EQ(Instance::ResolveHandle(oldHandle), nullptr);
    // 0, slots out of range and handles with another serial never resolve.
    EXPECT_EQ(Instance::FromHandle(0), nullptr);
    EXPECT_EQ(Instance::FromHandle((b->GetHandle() & ~0xFFFFFFFFull) | 20000u), nullptr);
    EXPECT_EQ(Instance::FromHandle(b->GetHandle() + (1ull << 32)), nullptr);
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(table.GetHighWater(), 2u);
}

TEST_F(InstanceTest, TheTableRefusesSlotsPastItsCapacityAndSerialsSkipZero) {
    table.SetSerialCounter(0xFFFFFFFFu);
    std::vector<Instance*> all;
    for (uint32_t i = 0; i < InstanceArray::Capacity; ++i) {
        all.push_back(table.Alloc());
        ASSERT_NE(all.back(), nullptr) << i;
    }
    EXPECT_EQ(all[0]->GetHandle() >> 32, 0xFFFFFFFFu);
    EXPECT_EQ(all[1]->GetHandle() >> 32, 1u);
    EXPECT_EQ(uint32_t(all.back()->GetHandle()), InstanceArray::Capacity - 1);
    EXPECT_EQ(table.Alloc(), nullptr);
    table.Free(all[12345]);
    Instance* reused = table.Alloc();
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(uint32_t(reused->GetHandle()), 12345u);
}

TEST_F(InstanceTest, UniqueIDsFindLiveInstancesOnly) {
    Instance* a = table.Alloc();
    a->SetUniqueID(0xABCDEF);
    bool found = false;
    EXPECT_EQ(Instance::FindByUniqueID(0xABCDEF, &found), a);
    EXPECT_TRUE(found);
    EXPECT_EQ(Instance::FindByUniqueID(0, &found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(Instance::FindByUniqueID(0x1234, &found), nullptr);
    EXPECT_FALSE(found);
    table.Free(a);
    EXPECT_EQ(Instance::FindByUniqueID(0xABCDEF, &found), nullptr);
    EXPECT_FALSE(found);
}

TEST_F(InstanceTest, MessagesReachTheMessageFunctionUnlessRemoved) {
    static std::vector<uint32_t> s_messages;
    s_messages.clear();
    Instance* a = table.Alloc();
    EXPECT_EQ(a->SendMessage(1, nullptr), nullptr); // no message function
    a->SetMessageFunction([](Instance*, uint32_t message, void* data) -> void* {
        s_messages.push_back(message);
        return data;
    });
    int payload = 0;
    EXPECT_EQ(a->SendMessage(2, &payload), &payload);
    a->m_flags |= Instance::IF_REMOVED;
    a->SendMessage(3, nullptr);
    a->m_stateFlags |= Instance::ISF_KEEP_FOR_MESSAGES;
    a->SendMessage(4, nullptr);
    EXPECT_EQ(s_messages, (std::vector<uint32_t>{2, 4}));
}

} // namespace
