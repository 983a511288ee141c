#include "engine/instance/ComponentPool.h"

#include "engine/instance/Component.h"

#include <gtest/gtest.h>
#include <vector>

// A pooled component class in a slot of its own, standing in for the engine's pooled types.
class ComponentPoolTestComponent : public qel::Component {
public:
    ComponentPoolTestComponent() { ++s_constructed; }
    ~ComponentPoolTestComponent() override { ++s_destroyed; }
    static inline int s_constructed = 0;
    static inline int s_destroyed = 0;
    uint32_t m_value = 7;
};

namespace {

class ComponentPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        ComponentPoolTestComponent::s_constructed = 0;
        ComponentPoolTestComponent::s_destroyed = 0;
    }
    void TearDown() override { InstanceArray::Get().Clear(); }
    InstanceArray& table = InstanceArray::Get();
    qel::ComponentPool<ComponentPoolTestComponent> pool;
};

TEST_F(ComponentPoolTest, CreateStoresALiveComponentInTheInstanceSlot) {
    Instance* a = table.Alloc();
    const uint32_t slot = qel::ComponentSlotOf<ComponentPoolTestComponent>::Get();
    ComponentPoolTestComponent* component = pool.Create(a->GetHandle());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->m_value, 7u);
    EXPECT_EQ(component->GetOwner(), nullptr); // pooled components name their owner by handle
    EXPECT_EQ(decltype(pool)::GetOwnerHandle(component), a->GetHandle());
    EXPECT_EQ(a->GetComponentCount(), slot + 1);
    EXPECT_EQ(Instance::GetComponentValidated<ComponentPoolTestComponent>(a), component);
    EXPECT_EQ(pool.GetLiveCount(), 1u);
    ASSERT_FALSE(pool.Begin().IsEnd());
    EXPECT_EQ(pool.Begin().Get(), component);

    // A handle with serial 0 creates nothing.
    EXPECT_EQ(pool.Create(a->GetHandle() & 0xFFFFFFFFull), nullptr);
    EXPECT_EQ(pool.GetLiveCount(), 1u);
    EXPECT_EQ(ComponentPoolTestComponent::s_constructed, 1);
}

TEST_F(ComponentPoolTest, DestroyEmptiesTheSlotAndWalksNoLongerSeeTheComponent) {
    Instance* a = table.Alloc();
    Instance* b = table.Alloc();
    ComponentPoolTestComponent* first = pool.Create(a->GetHandle());
    ComponentPoolTestComponent* second = pool.Create(b->GetHandle());

    pool.Destroy(uint32_t(a->GetHandle()));
    EXPECT_EQ(Instance::GetComponentValidated<ComponentPoolTestComponent>(a), nullptr);
    EXPECT_EQ(ComponentPoolTestComponent::s_destroyed, 1);
    std::vector<ComponentPoolTestComponent*> walked;
    for (auto it = pool.Begin(); !it.IsEnd(); it.Next()) {
        walked.push_back(it.Get());
    }
    EXPECT_EQ(walked, std::vector<ComponentPoolTestComponent*>{second});

    pool.DestroyComponent(second);
    EXPECT_EQ(Instance::GetComponentValidated<ComponentPoolTestComponent>(b), nullptr);
    EXPECT_TRUE(pool.Begin().IsEnd());
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    EXPECT_EQ(ComponentPoolTestComponent::s_destroyed, 2);
    // Destroying for an instance without the component does nothing.
    pool.Destroy(uint32_t(a->GetHandle()));
    EXPECT_EQ(ComponentPoolTestComponent::s_destroyed, 2);
    (void)first;
}

} // namespace

// A pooled class over the shared create and remove functions, counting its constructions and destructions.
class ComponentPoolTestPooled : public qel::Component, public qel::PooledComponent<ComponentPoolTestPooled> {
public:
    ComponentPoolTestPooled() { ++s_constructed; }
    ~ComponentPoolTestPooled() override { ++s_destroyed; }
    static inline int s_constructed = 0;
    static inline int s_destroyed = 0;
};

namespace {

TEST_F(ComponentPoolTest, RemoveTakesTheComponentOffItsOwnerAndReturnsTheSlot) {
    using Pooled = ComponentPoolTestPooled;
    Instance* a = table.Alloc();
    Instance* b = table.Alloc();
    Pooled* first = Pooled::Create(a->GetHandle());
    Pooled* second = Pooled::Create(b->GetHandle());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(&Pooled::GetPool(), &qel::PooledComponent<Pooled>::GetPool()); // one pool per class
    EXPECT_EQ(Pooled::GetPool().GetLiveCount(), 2u);
    EXPECT_EQ(Pooled::GetPool().GetOwnerHandle(first), a->GetHandle());

    Pooled::Remove(uint32_t(a->GetHandle()));
    EXPECT_EQ(Instance::GetComponentUnchecked<Pooled>(a), nullptr);
    EXPECT_EQ(Instance::GetComponentUnchecked<Pooled>(b), second);
    EXPECT_EQ(Pooled::s_destroyed, 1);
    EXPECT_EQ(Pooled::GetPool().GetLiveCount(), 1u);
    EXPECT_EQ(Pooled::GetPool().GetOwnerHandle(first), 0u); // the slot is free again
    // The freed slot is the next one handed out.
    EXPECT_EQ(Pooled::Create(a->GetHandle()), first);
    Pooled::Remove(uint32_t(a->GetHandle()));

    // Nothing happens for an instance without one, a free table slot or a slot past the table.
    Pooled::Remove(uint32_t(a->GetHandle()));
    Pooled::Remove(4000);
    Pooled::Remove(InstanceArray::Capacity + 1);
    EXPECT_EQ(Pooled::s_destroyed, 2);
    Pooled::Remove(uint32_t(b->GetHandle()));
    EXPECT_EQ(Pooled::s_destroyed, 3);
    EXPECT_EQ(Pooled::s_constructed, 3);
    EXPECT_EQ(Pooled::GetPool().GetLiveCount(), 0u);
    EXPECT_TRUE(Pooled::GetPool().Begin().IsEnd());
}

} // namespace
