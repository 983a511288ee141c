// The pooled component types' remove functions and their pools' relocation walks.
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/ControllerComponent.h"
#include "engine/object/ControllerScheduler.h"
#include "engine/object/DamageComponent.h"
#include "engine/object/DynamicHairComponent.h"
#include "engine/object/FlammableComponent.h"
#include "engine/object/FluidVolumeComponent.h"
#include "engine/object/HealthComponent.h"
#include "engine/object/MarkupComponent.h"
#include "engine/object/MaterialSwapComponent.h"
#include "engine/object/NavMoverComponent.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/SpawnComponent.h"

#include <gtest/gtest.h>
#include <new>

namespace {

class ComponentRemovalTest : public ::testing::Test {
protected:
    void SetUp() override { InstanceArray::Get().Setup("InstanceArray"); }
    void TearDown() override {
        Instance::SetStreamUnitReader(nullptr);
        InstanceArray::Get().Clear();
    }
    InstanceArray& table = InstanceArray::Get();
};

// One pooled type: its create and remove functions, its component in an instance, its pool's counts.
struct RemovalCase {
    const char* name;
    int32_t fixedSlot; // -1: numbered at start-up
    uint32_t (*slot)();
    void* (*create)(uint64_t handle);
    void (*remove)(uint32_t instanceSlot);
    void* (*get)(const Instance* instance);
    uint32_t (*liveCount)();
    uint32_t (*blockCount)();
};

template <class T> RemovalCase MakeCase(const char* name, int32_t fixedSlot) {
    return {name,
            fixedSlot,
            [] { return uint32_t(qel::ComponentSlotOf<T>::Get()); },
            [](uint64_t handle) -> void* { return T::Create(handle); },
            &T::Remove,
            [](const Instance* instance) -> void* { return Instance::GetComponentUnchecked<T>(instance); },
            [] { return T::GetPool().GetLiveCount(); },
            [] { return T::GetPool().GetBlockCount(); }};
}

TEST_F(ComponentRemovalTest, EveryPooledTypeIsRemovedFromItsInstanceAndGivesItsSlotBack) {
    const RemovalCase cases[] = {
        MakeCase<qel::ControllerComponent>("controller", -1),
        MakeCase<qel::DamageComponent>("damage", -1),
        MakeCase<DynamicHairComponent>("dynamic hair", -1),
        MakeCase<qel::FlammableComponent>("flammable", -1),
        MakeCase<qel::FluidVolumeComponent>("fluid volume", -1),
        MakeCase<qel::HealthComponent>("health", -1),
        MakeCase<qel::MarkupComponent>("markup", 16),
        MakeCase<MaterialSwapComponent>("material swap", -1),
        MakeCase<qel::NavMoverComponent>("nav mover", -1),
        MakeCase<qel::ObjectComponent>("object", 9),
        MakeCase<qel::SpawnComponent>("spawn", -1),
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fixedSlot >= 0) {
            EXPECT_EQ(c.slot(), uint32_t(c.fixedSlot));
        } else {
            EXPECT_GE(c.slot(), qel::FixedComponentSlotCount);
        }
        Instance* a = table.Alloc();
        Instance* b = table.Alloc();
        // Removing from an instance that has none does nothing.
        c.remove(uint32_t(a->GetHandle()));
        EXPECT_EQ(c.liveCount(), 0u);
        EXPECT_EQ(c.create(a->GetHandle() & 0xFFFFFFFFull), nullptr); // serial 0
        void* first = c.create(a->GetHandle());
        void* second = c.create(b->GetHandle());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(c.get(a), first);
        EXPECT_EQ(a->GetComponentCount(), c.slot() + 1);
        EXPECT_EQ(c.liveCount(), 2u);

        c.remove(uint32_t(a->GetHandle()));
        EXPECT_EQ(c.get(a), nullptr);
        EXPECT_EQ(c.get(b), second);
        EXPECT_EQ(c.liveCount(), 1u);
        c.remove(uint32_t(a->GetHandle())); // a second time: nothing left to remove
        EXPECT_EQ(c.liveCount(), 1u);
        EXPECT_EQ(c.get(b), second);

        c.remove(uint32_t(b->GetHandle()));
        EXPECT_EQ(c.get(b), nullptr);
        EXPECT_EQ(c.liveCount(), 0u);
        EXPECT_EQ(c.blockCount(), 0u); // the emptied block left the block list
        table.Free(a);
        table.Free(b);
    }
}

TEST_F(ComponentRemovalTest, RemovingAControllerResetsTheSchedulersIterator) {
    Instance* a = table.Alloc();
    ASSERT_NE(qel::ControllerComponent::Create(a->GetHandle()), nullptr);
    int marker = 0;
    ControllerScheduler::PoolIterator& iterator = ControllerScheduler::GetIterator();
    iterator = {&marker, &marker, 0x80000000u, 3};
    qel::ControllerComponent::Remove(uint32_t(a->GetHandle()));
    EXPECT_EQ(iterator.pool, nullptr);
    EXPECT_EQ(iterator.block, nullptr);
    EXPECT_EQ(iterator.remainingMask, 0u);
    EXPECT_EQ(iterator.bitPosition, 0u);
}

TEST_F(ComponentRemovalTest, ObjectComponentsStartEmptyAndKnowTheirInstance) {
    Instance* a = table.Alloc();
    qel::ObjectComponent* object = qel::ObjectComponent::Create(a->GetHandle());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetOwner(), a);
    EXPECT_EQ(Instance::GetObjectComponent(a), object);
    EXPECT_EQ(object->GetObjectFlags(), 0u);
    EXPECT_EQ(object->GetObjectType(), 0);
    EXPECT_EQ(object->GetHandlers().message, nullptr);
    EXPECT_EQ(object->GetLateFunction(), nullptr);
    qel::ObjectComponent::Remove(uint32_t(a->GetHandle()));
    EXPECT_EQ(Instance::GetObjectComponent(a), nullptr);
}

// A flammable component whose fire state has one entry at the given base position.
qel::FlammableComponent* MakeFlammable(uint64_t handle, float base) {
    qel::FlammableComponent* flammable = qel::FlammableComponent::Create(handle);
    FireState::Entry entry;
    for (int i = 0; i < 4; ++i) {
        entry.positions[i] = {base + float(i), base, base, 7.0f};
    }
    flammable->GetFireState()->entries.PushBack(entry);
    return flammable;
}

TEST_F(ComponentRemovalTest, FlammableRelocationShiftsEveryLiveEntryAndSkipsComponentsNotYetLive) {
    Instance* a = table.Alloc();
    Instance* b = table.Alloc();
    qel::FlammableComponent* first = MakeFlammable(a->GetHandle(), 10.0f);
    qel::FlammableComponent* second = MakeFlammable(b->GetHandle(), 20.0f);
    second->GetFireState()->entries.PushBack(second->GetFireState()->entries[0]);
    // Allocated and constructed, but its creator has not yet set its live bit.
    auto& pool = qel::FlammableComponent::GetPool();
    auto* pending = new (pool.Allocate()) qel::FlammableComponent();
    FireState::Entry untouched;
    pending->GetFireState()->entries.PushBack(untouched);

    qel::FlammableComponent::RelocateAll({1.0f, -2.0f, 0.5f, 100.0f});
    for (int i = 0; i < 4; ++i) {
        const qel::Vector3& p = first->GetFireState()->entries[0].positions[i];
        EXPECT_FLOAT_EQ(p.x, 11.0f + float(i));
        EXPECT_FLOAT_EQ(p.y, 8.0f);
        EXPECT_FLOAT_EQ(p.z, 10.5f);
        EXPECT_FLOAT_EQ(p.w, 7.0f); // the fourth value is ignored
        for (uint32_t e = 0; e < 2; ++e) {
            EXPECT_FLOAT_EQ(second->GetFireState()->entries[e].positions[i].x, 21.0f + float(i));
            EXPECT_FLOAT_EQ(second->GetFireState()->entries[e].positions[i].z, 20.5f);
        }
        EXPECT_FLOAT_EQ(pending->GetFireState()->entries[0].positions[i].x, 0.0f);
    }

    pending->~FlammableComponent();
    pool.Free(pending);
    qel::FlammableComponent::Remove(uint32_t(a->GetHandle()));
    qel::FlammableComponent::Remove(uint32_t(b->GetHandle()));
}

TEST_F(ComponentRemovalTest, HairRelocationIsStoredAsPendingAndAddsUp) {
    Instance* a = table.Alloc();
    DynamicHairComponent* hair = DynamicHairComponent::Create(a->GetHandle());
    auto& pool = DynamicHairComponent::GetPool();
    auto* pending = new (pool.Allocate()) DynamicHairComponent();
    EXPECT_FALSE(hair->IsRelocationPending());
    DynamicHairComponent::RelocateAll({1.0f, 2.0f, 3.0f, 0.0f});
    EXPECT_TRUE(hair->IsRelocationPending());
    EXPECT_EQ(hair->GetPendingRelocation(), (qel::Vector3{1.0f, 2.0f, 3.0f, 0.0f}));
    // A second relocation before the simulation ran adds to the first.
    DynamicHairComponent::RelocateAll({10.0f, 0.0f, -3.0f, 0.0f});
    EXPECT_EQ(hair->GetPendingRelocation(), (qel::Vector3{11.0f, 2.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(pending->IsRelocationPending());
    pending->~DynamicHairComponent();
    pool.Free(pending);
    DynamicHairComponent::Remove(uint32_t(a->GetHandle()));
}

TEST_F(ComponentRemovalTest, NavMoverRelocationShiftsTheMoversOfOneStreamUnit) {
    // The stream component's unit is the first word of the stand-in object.
    Instance::SetStreamUnitReader(
        [](const qel::StreamComponent* component) { return *reinterpret_cast<const uint32_t*>(component); });
    Instance* inUnit = table.Alloc();
    inUnit->m_streamUnitId = 5;
    Instance* otherUnit = table.Alloc();
    otherUnit->m_streamUnitId = 6;
    uint32_t streamUnitFive = 5;
    uint32_t streamUnitSeven = 7;
    Instance* streamedIn = table.Alloc(); // its own ID says 6, its stream component says 5
    streamedIn->m_streamUnitId = 6;
    streamedIn->SetComponent(reinterpret_cast<qel::StreamComponent*>(&streamUnitFive), 0);
    Instance* streamedOut = table.Alloc(); // its own ID says 5, its stream component says 7
    streamedOut->m_streamUnitId = 5;
    streamedOut->SetComponent(reinterpret_cast<qel::StreamComponent*>(&streamUnitSeven), 0);
    Instance* gone = table.Alloc();
    gone->m_streamUnitId = 5;

    Instance* all[] = {inUnit, otherUnit, streamedIn, streamedOut, gone};
    qel::NavMoverComponent* movers[5];
    for (int i = 0; i < 5; ++i) {
        movers[i] = qel::NavMoverComponent::Create(all[i]->GetHandle());
        for (uint32_t p = 0; p < qel::NavMoverComponent::PositionCount; ++p) {
            movers[i]->GetPosition(p) = {float(p), 0.0f, 0.0f, 0.0f};
        }
    }
    table.Free(gone); // the mover outlives its owner: it belongs to no unit any more

    qel::NavMoverComponent::RelocateUnit(5, {100.0f, 200.0f, 300.0f, 9.0f});
    const bool shifted[5] = {true, false, true, false, false};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        for (uint32_t p = 0; p < qel::NavMoverComponent::PositionCount; ++p) {
            const qel::Vector3& position = movers[i]->GetPosition(p);
            EXPECT_FLOAT_EQ(position.x, float(p) + (shifted[i] ? 100.0f : 0.0f));
            EXPECT_FLOAT_EQ(position.y, shifted[i] ? 200.0f : 0.0f);
            EXPECT_FLOAT_EQ(position.z, shifted[i] ? 300.0f : 0.0f);
            EXPECT_FLOAT_EQ(position.w, 0.0f);
        }
    }
    for (int i = 0; i < 4; ++i) {
        qel::NavMoverComponent::Remove(uint32_t(all[i]->GetHandle()));
    }
    qel::NavMoverComponent::GetPool().DestroyComponent(movers[4]);
}

} // namespace
