#include "engine/instance/Instance.h"

#include "engine/instance/Component.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceListener.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/UserDataComponent.h"
#include "engine/object/ControllerComponent.h"
#include "engine/object/ObjectComponent.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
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

// The object component's message function, in slot 9, takes the instance's messages.
TEST_F(InstanceTest, MessagesReachTheObjectComponentUnlessRemoved) {
    struct Received {
        uint32_t message;
        void* data;
        Instance* sender;
    };
    static std::vector<Received> s_received;
    s_received.clear();
    Instance* a = table.Alloc();
    Instance* b = table.Alloc();
    a->SendMessage(1, nullptr); // no object component
    qel::ObjectComponent object;
    a->SetComponent(&object, 9);
    a->SendMessage(2, nullptr); // no message function
    qel::ObjectTypeHandlers handlers;
    handlers.message = [](Instance*, uint32_t message, void* data, Instance* sender) {
        s_received.push_back({message, data, sender});
    };
    object.SetHandlers(handlers);
    int payload = 0;
    a->SendMessage(3, &payload, b);
    a->m_flags |= Instance::IF_REMOVED;
    a->SendMessage(4, nullptr);
    a->m_stateFlags |= Instance::ISF_KEEP_FOR_MESSAGES;
    a->SendMessage(5, nullptr);
    ASSERT_EQ(s_received.size(), 2u);
    EXPECT_EQ(s_received[0].message, 3u);
    EXPECT_EQ(s_received[0].data, &payload);
    EXPECT_EQ(s_received[0].sender, b);
    EXPECT_EQ(s_received[1].message, 5u);
    Instance stray; // not in the table: its handle does not resolve
    stray.SetComponent(&object, 9);
    stray.SendMessage(6, nullptr);
    EXPECT_EQ(s_received.size(), 2u);
}

TEST_F(InstanceTest, ProcessObjectRunsTheUpdateUnlessPausedOrFrozen) {
    struct Update {
        uint32_t* gameFlags;
        uint32_t objectHash;
        int32_t gameState;
    };
    static std::vector<Update> s_updates;
    static uint32_t s_designFlags = 0;
    s_updates.clear();
    Instance::InstallEventTargetHooks(
        [](const qel::ObjectZone*) -> const uint32_t* { return &s_designFlags; });
    Instance* a = table.Alloc();
    qel::ObjectComponent object;
    a->SetComponent(&object, 9);
    qel::ObjectTypeHandlers handlers;
    handlers.update = [](Instance*, uint32_t* gameFlags, uint32_t objectHash, int32_t gameState) {
        s_updates.push_back({gameFlags, objectHash, gameState});
    };
    object.SetHandlers(handlers);
    uint32_t gameFlags = 0;

    struct Case {
        uint32_t design;
        uint32_t instanceFlags;
        uint32_t objectFlags;
        uint32_t gameFlags2;
        int32_t gameState;
        bool runs;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, true},
        {0, 0, qel::ObjectComponent::OF_FROZEN, 0, 1, false},
        {0, 0, 0, 0, 2, false},                                      // paused game
        {0x4, 0, 0, 0, 2, true},                                     // runs while paused
        {0x4, 0, 0, 0x1000, 2, false},                               // ... not under 0x1000
        {0x4, Instance::IF_UPDATE_WHILE_PAUSED, 0, 0x1000, 2, true}, // ... unless the instance asks
        {0, Instance::IF_UPDATE_WHILE_PAUSED, 0, 0x1000, 1, true},
        {0, 0, 0, 0x1000, 1, false},
        {0x4, Instance::IF_UPDATE_WHILE_PAUSED, qel::ObjectComponent::OF_FROZEN, 0x1000, 2, false},
    };
    for (const Case& c : cases) {
        s_updates.clear();
        s_designFlags = c.design;
        a->m_flags = c.instanceFlags;
        object.SetObjectFlags(c.objectFlags);
        a->ProcessObject(&gameFlags, c.gameFlags2, c.gameState);
        SCOPED_TRACE(testing::Message() << "design " << c.design << " flags2 " << c.gameFlags2 << " state "
                                        << c.gameState << " object " << c.objectFlags);
        ASSERT_EQ(s_updates.size(), c.runs ? 1u : 0u);
        if (c.runs) {
            EXPECT_EQ(s_updates[0].gameFlags, &gameFlags);
            EXPECT_EQ(s_updates[0].objectHash, 0xE447306Bu); // the type-name hash of "object"
            EXPECT_EQ(s_updates[0].gameState, c.gameState);
        }
    }
    Instance::InstallEventTargetHooks(nullptr);
}

TEST_F(InstanceTest, CombineHashesTheHighHalfThenTheLowHalf) {
    constexpr uint64_t basis = 0xcbf29ce484222325ull;
    constexpr uint64_t prime = 0x100000001b3ull;
    // Zero bytes only multiply: the basis times the prime eight times.
    uint64_t expected = basis;
    for (int i = 0; i < 8; ++i) {
        expected *= prime;
    }
    EXPECT_EQ(Instance::Combine(0, 0), expected);
    EXPECT_EQ(Instance::Combine(basis, 0), expected); // 0 stands for the basis
    // Bytes 0x04 0x03 0x02 0x01 of the high half, then 0x08 0x07 0x06 0x05 of the low half.
    EXPECT_EQ(Instance::Combine(0x1234, 0x0102030405060708ull), 0xA19759570B94BD8Cull);
    // A seed's root: Combine (seed, 0x00000000FFFFFFFF).
    EXPECT_EQ(Instance::Combine(7, 0xFFFFFFFFull), 0x385C533D3E2AD41Bull);

    Instance* a = table.Alloc();
    a->SetUniqueID(0x1234);
    uint64_t child = 0;
    Instance::CombineUniqueID(&child, a, 0x0102030405060708ull);
    EXPECT_EQ(child, 0xA19759570B94BD8Cull);
}

} // namespace

namespace {

// A stand-in for a component class that is only declared in the engine so far.
class InstanceTestComponent : public qel::Component {
public:
    explicit InstanceTestComponent(Instance* owner) : qel::Component(owner) {}
};

TEST_F(InstanceTest, AccessorFormsReadTheClassSlotAndRefuseBadHandles) {
    Instance* a = table.Alloc();
    InstanceTestComponent object(a);
    auto* asObject = reinterpret_cast<qel::ObjectComponent*>(&object);
    // Nothing stored yet: every form answers null, also past the array's count.
    EXPECT_EQ(Instance::GetObjectComponent(a), nullptr);
    EXPECT_EQ(a->GetComponentCount(), 0u);

    a->SetComponent(asObject, qel::ComponentSlotOf<qel::ObjectComponent>::Get());
    EXPECT_EQ(a->GetComponentCount(), 10u); // grown to exactly slot 9 + 1
    EXPECT_EQ(Instance::GetObjectComponent(a), asObject);
    EXPECT_EQ(Instance::GetComponentByHandle<qel::ObjectComponent>(a->GetHandle()), asObject);
    EXPECT_EQ(Instance::GetComponentByHandle<qel::ObjectComponent>(a->GetHandle(), 9), asObject);
    EXPECT_EQ(Instance::GetCollideComponent(a), nullptr); // slot 10 is past the count
    EXPECT_EQ(Instance::GetStreamComponent(a), nullptr);  // slot 0 is empty

    // By handle: a handle with serial 0 is refused although its slot matches; a stale handle too.
    auto* asMarkup = reinterpret_cast<qel::MarkupComponent*>(&object);
    a->SetComponent(asMarkup, 16);
    EXPECT_EQ(Instance::GetMarkupComponent(a->GetHandle()), asMarkup);
    EXPECT_EQ(Instance::GetMarkupComponent(a->GetHandle() & 0xFFFFFFFFull), nullptr);
    EXPECT_EQ(Instance::GetMarkupComponent(a->GetHandle() + (1ull << 32)), nullptr);

    // Validated against unchecked: a record whose own handle no longer resolves.
    auto* asCollide = reinterpret_cast<qel::CollideComponent*>(&object);
    a->SetComponent(asCollide, 10);
    const uint64_t handle = a->m_handle;
    a->m_handle = handle + (1ull << 32);
    EXPECT_EQ(Instance::GetCollideComponent(a), nullptr);
    EXPECT_EQ(Instance::GetCollideComponentUnchecked(a), asCollide);
    a->m_handle = handle;
    EXPECT_EQ(Instance::GetCollideComponent(a), asCollide);
    EXPECT_EQ(Instance::GetCollideComponent(nullptr), nullptr);
    EXPECT_EQ(Instance::GetCollideComponentUnchecked(nullptr), nullptr);

    // Take empties the slot.
    EXPECT_EQ(a->TakeComponent<qel::CollideComponent>(10), asCollide);
    EXPECT_EQ(Instance::GetCollideComponent(a), nullptr);
    EXPECT_EQ(a->TakeComponent<qel::CollideComponent>(200), nullptr);
    a->ClearComponentSlot(30);
    EXPECT_EQ(a->GetComponentCount(), 31u);
}

TEST_F(InstanceTest, DynamicSlotsAreDistinctAndTheNpcComponentNeedsTheNpcFlag) {
    const uint32_t health = qel::ComponentSlotOf<qel::HealthComponent>::Get();
    const uint32_t rage = qel::ComponentSlotOf<RageComponent>::Get();
    EXPECT_GE(health, qel::FixedComponentSlotCount);
    EXPECT_GE(rage, qel::FixedComponentSlotCount);
    EXPECT_NE(health, rage);
    EXPECT_EQ(qel::ComponentSlotOf<qel::HealthComponent>::Get(), health); // taken once

    Instance* a = table.Alloc();
    InstanceTestComponent npc(a);
    auto* asNpc = reinterpret_cast<NpcComponent*>(&npc);
    a->SetComponent(asNpc, qel::ComponentSlotOf<NpcComponent>::Get());
    EXPECT_EQ(Instance::GetNpcComponent(a), nullptr);
    a->m_flags |= Instance::IF_NPC;
    EXPECT_EQ(Instance::GetNpcComponent(a), asNpc);
    EXPECT_EQ(Instance::GetHealthComponent(a->GetHandle()), nullptr); // slot beyond the count
}

TEST_F(InstanceTest, LifecycleChangesKeepTheOtherStateFlags) {
    Instance* a = table.Alloc();
    a->SetStateFlags(Instance::ISF_RESIDENT | Instance::ISF_INITIALISED);
    a->SetLifecycleState(Instance::LIFECYCLE_LIVE);
    EXPECT_EQ(a->GetLifecycleState(), Instance::LIFECYCLE_LIVE);
    a->SetLifecycleState(Instance::LIFECYCLE_DESTROYING);
    EXPECT_EQ(a->GetLifecycleState(), Instance::LIFECYCLE_DESTROYING);
    EXPECT_EQ(a->GetStateFlags(), Instance::ISF_RESIDENT | Instance::ISF_INITIALISED | (4u << 5));
    a->ClearStateFlags(Instance::ISF_RESIDENT);
    EXPECT_EQ(a->GetStateFlags(), Instance::ISF_INITIALISED | (4u << 5));
}

TEST_F(InstanceTest, FirstAndNextWalkTheUsedSlotsInOrder) {
    std::vector<Instance*> all;
    for (int i = 0; i < 200; ++i) {
        all.push_back(table.Alloc());
    }
    // Keep slots 0, 63, 64, 127 and 199 across word boundaries; free the rest.
    const std::vector<uint32_t> kept = {0, 63, 64, 127, 199};
    for (uint32_t i = 0; i < all.size(); ++i) {
        if (std::find(kept.begin(), kept.end(), i) == kept.end()) {
            table.Free(all[i]);
        }
    }
    std::vector<uint32_t> walked;
    for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
        walked.push_back(uint32_t(it->GetHandle()));
    }
    EXPECT_EQ(walked, kept);
    table.Clear();
    EXPECT_EQ(table.First(), nullptr);
    EXPECT_STREQ(table.GetName(), "-Empty-\n");
}

TEST_F(InstanceTest, TheLastSlotOfTheTableIsWalked) {
    std::vector<Instance*> all;
    for (uint32_t i = 0; i < InstanceArray::Capacity; ++i) {
        all.push_back(table.Alloc());
    }
    for (uint32_t i = 1; i + 1 < InstanceArray::Capacity; ++i) {
        table.Free(all[i]);
    }
    Instance* first = table.First();
    ASSERT_EQ(first, all[0]);
    EXPECT_EQ(table.Next(first), all.back());
    EXPECT_EQ(table.Next(all.back()), nullptr);
}

class InstanceTestListener : public InstanceListener {
public:
    explicit InstanceTestListener(bool done) : m_done(done) {}
    bool OnInstance(uint64_t uniqueID, Instance* instance) override {
        m_calls.emplace_back(uniqueID, instance);
        return m_done;
    }
    bool m_done;
    std::vector<std::pair<uint64_t, Instance*>> m_calls;
};

TEST_F(InstanceTest, BirthListenersStayUntilTheyAnswerTrueAndRemovalListenersRunOnce) {
    Instance* a = table.Alloc();
    InstanceTestListener keeps(false);
    InstanceTestListener done(true);
    InstanceTestListener other(true);
    table.AddBirthListener(7, &done);
    table.AddBirthListener(7, &keeps);
    table.AddBirthListener(8, &other);
    EXPECT_TRUE(Instance::HasBirthListener(7));
    EXPECT_FALSE(Instance::HasBirthListener(9));

    Instance::NotifyBirthListeners(7, a);
    Instance::NotifyBirthListeners(7, a);
    Instance::NotifyBirthListeners(9, a); // nobody listens
    EXPECT_EQ(done.m_calls.size(), 1u);   // removed after answering true
    EXPECT_EQ(keeps.m_calls.size(), 2u);  // the last took its place and was still told
    EXPECT_EQ(keeps.m_calls[0], std::make_pair(uint64_t(7), a));
    EXPECT_TRUE(Instance::HasBirthListener(7));
    Instance::NotifyBirthListeners(8, a);
    EXPECT_FALSE(Instance::HasBirthListener(8)); // its list emptied: the entry went

    InstanceTestListener removal(false);
    table.AddRemovalListener(7, &removal);
    table.AddRemovalListener(7, &keeps);
    EXPECT_TRUE(Instance::HasRemovalListener(7));
    Instance::NotifyRemovalListeners(7, a);
    EXPECT_FALSE(Instance::HasRemovalListener(7));
    Instance::NotifyRemovalListeners(7, a);
    EXPECT_EQ(removal.m_calls.size(), 1u);
    EXPECT_EQ(keeps.m_calls.size(), 3u);
}

TEST_F(InstanceTest, WorldStateReachesSpawnedInstancesThatAreStillLive) {
    Instance* root = table.Alloc();
    Instance* child = table.Alloc();
    Instance* grandchild = table.Alloc();
    Instance* gone = table.Alloc();
    const uint64_t goneHandle = gone->GetHandle();
    table.Free(gone);
    root->m_spawned.PushBack(child->GetHandle());
    root->m_spawned.PushBack(goneHandle);
    child->m_spawned.PushBack(grandchild->GetHandle());
    Instance* stranger = table.Alloc(); // takes the freed slot: the old handle must not reach it
    root->MarkWorldState();
    EXPECT_NE(root->m_flags & Instance::IF_WORLD_STATE, 0u);
    EXPECT_NE(child->m_flags & Instance::IF_WORLD_STATE, 0u);
    EXPECT_NE(grandchild->m_flags & Instance::IF_WORLD_STATE, 0u);
    EXPECT_EQ(stranger->m_flags & Instance::IF_WORLD_STATE, 0u);
}

} // namespace

namespace {

// The handles in the main removal queue, head first.
std::vector<uint64_t> MainQueueHandles() {
    const InstanceRemovalQueue& queue = InstanceRemovalQueue::GetMain();
    std::vector<uint64_t> handles;
    for (uint32_t i = 0; i < queue.GetCount(); ++i) {
        handles.push_back(queue.GetEntry(i));
    }
    return handles;
}

class InstanceRemovalTest : public InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        InstanceRemovalQueue::GetMain().Clear();
    }
    void TearDown() override {
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            if (it->m_hierarchy != nullptr) {
                qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
            }
        }
        InstanceRemovalQueue::GetMain().Clear();
        Instance::InstallEventTargetHooks(nullptr);
        qel::SetWorldKillHeight(-std::numeric_limits<float>::infinity());
        InstanceTest::TearDown();
    }
    // Hangs child below parent.
    static void Attach(Instance* child, const Instance* parent) {
        if (child->m_hierarchy == nullptr) {
            ASSERT_NE(qel::HierarchyComponent::Create(child->GetHandle()), nullptr);
        }
        child->m_hierarchy->SetParent(parent->GetHandle());
    }
};

TEST_F(InstanceRemovalTest, KillQueuesSpawnedInstancesFirstAndEachInstanceOnce) {
    Instance* a = table.Alloc();
    Instance* b = table.Alloc();
    Instance* c = table.Alloc();
    Instance* gone = table.Alloc();
    const uint64_t goneHandle = gone->GetHandle();
    table.Free(gone);
    // a spawned b and a stale handle, b spawned c, and c names a again: the cycle must end.
    a->m_spawned.PushBack(b->GetHandle());
    a->m_spawned.PushBack(goneHandle);
    b->m_spawned.PushBack(c->GetHandle());
    c->m_spawned.PushBack(a->GetHandle());
    qel::ObjectComponent object;
    object.SetObjectFlags(qel::ObjectComponent::OF_KEEP_ALIVE);
    a->SetComponent(&object, 9);

    a->Kill();
    const std::vector<uint64_t> expected = {c->GetHandle(), b->GetHandle(), a->GetHandle()};
    EXPECT_EQ(MainQueueHandles(), expected);
    for (const Instance* it : {a, b, c}) {
        EXPECT_EQ(it->m_flags & (Instance::IF_REMOVED | Instance::IF_REMOVING),
                  Instance::IF_REMOVED | Instance::IF_REMOVING);
        EXPECT_EQ(it->m_removalPass, InstanceRemovalQueue::MainPass);
    }
    EXPECT_NE(object.GetObjectFlags() & qel::ObjectComponent::OF_KEEP_ALIVE, 0u);

    // A second request appends nothing, but still clears the keep-alive flag when asked to.
    a->Kill(true);
    b->Kill();
    EXPECT_EQ(MainQueueHandles(), expected);
    EXPECT_EQ(object.GetObjectFlags() & qel::ObjectComponent::OF_KEEP_ALIVE, 0u);
}

TEST_F(InstanceRemovalTest, AFullQueueDropsTheHandle) {
    InstanceRemovalQueue queue(2, 3);
    Instance* a = table.Alloc();
    Instance* b = table.Alloc();
    Instance* c = table.Alloc();
    a->QueueRemoval(false, false, queue);
    b->QueueRemoval(false, false, queue);
    c->QueueRemoval(false, false, queue);
    EXPECT_EQ(queue.GetCount(), 2u);
    EXPECT_EQ(queue.GetEntry(0), a->GetHandle());
    EXPECT_EQ(queue.GetEntry(1), b->GetHandle());
    EXPECT_NE(c->m_flags & Instance::IF_REMOVED, 0u);
}

TEST_F(InstanceRemovalTest, ProcessObjectKillsBelowTheKillHeightOnlyWhatMayFall) {
    static uint32_t s_design = 0;
    Instance::InstallEventTargetHooks([](const qel::ObjectZone*) -> const uint32_t* { return &s_design; });
    qel::SetWorldKillHeight(-100.0f);
    Instance* player = table.Alloc();
    player->m_flags |= Instance::IF_PLAYER;
    Instance* carrier = table.Alloc(); // hangs on the player
    Attach(carrier, player);

    struct Case {
        const char* name;
        float z;
        uint32_t design;
        uint32_t flags;
        uint32_t stateFlags;
        bool belowPlayer; // hangs on the carrier, so two levels below the player
        bool killed;
    };
    const Case cases[] = {
        {"above the kill height", -99.0f, 0, 0, 0, false, false},
        {"at the kill height", -100.0f, 0, 0, 0, false, false},
        {"below the kill height", -101.0f, 0, 0, 0, false, true},
        {"design flag keeps it", -101.0f, Instance::DesignFlag_NoKillHeight, 0, 0, false, false},
        {"other design flags do not", -101.0f, 0x10000 | 0x40000, 0, 0, false, true},
        {"a player", -101.0f, 0, Instance::IF_PLAYER, 0, false, false},
        {"below a player", -101.0f, 0, 0, 0, true, false},
        {"physics pose", -101.0f, 0, 0, Instance::ISF_PHYSICS_POSE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceRemovalQueue::GetMain().Clear();
        Instance* a = table.Alloc();
        qel::ObjectComponent object;
        a->SetComponent(&object, 9);
        a->m_position.z = c.z;
        a->m_flags = c.flags;
        a->SetStateFlags(c.stateFlags);
        s_design = c.design;
        if (c.belowPlayer) {
            Attach(a, carrier);
        }
        uint32_t gameFlags = 0;
        a->ProcessObject(&gameFlags, 0, 1);
        EXPECT_EQ((a->m_flags & Instance::IF_REMOVED) != 0, c.killed);
        EXPECT_EQ(MainQueueHandles(),
                  c.killed ? std::vector<uint64_t>{a->GetHandle()} : std::vector<uint64_t>{});
        EXPECT_EQ(carrier->m_flags & Instance::IF_REMOVED, 0u);
        if (a->m_hierarchy != nullptr) {
            qel::HierarchyComponent::Remove(uint32_t(a->GetHandle()));
        }
        table.Free(a);
    }
}

TEST_F(InstanceRemovalTest, AttachmentChainsEndAtStaleLinksAndCycles) {
    Instance* player = table.Alloc();
    player->m_flags |= Instance::IF_PLAYER;
    Instance* a = table.Alloc();
    Instance* b = table.Alloc();
    EXPECT_FALSE(a->IsAttachedBelowPlayer()); // no hierarchy component
    Attach(a, b);
    Attach(b, player);
    EXPECT_TRUE(a->IsAttachedBelowPlayer());
    EXPECT_FALSE(player->IsAttachedBelowPlayer());
    // A parent handle that no longer resolves ends the chain.
    b->m_hierarchy->SetParent(player->GetHandle() + (1ull << 32));
    EXPECT_FALSE(a->IsAttachedBelowPlayer());
    // A cycle of links without a player ends too.
    Instance* c = table.Alloc();
    b->m_hierarchy->SetParent(c->GetHandle());
    Attach(c, a);
    EXPECT_FALSE(a->IsAttachedBelowPlayer());
    EXPECT_FALSE(c->IsAttachedBelowPlayer());
}

TEST_F(InstanceTest, ActiveControllerNeedsALiveInstanceAndAnActiveKind) {
    Instance* a = table.Alloc();
    EXPECT_EQ(Instance::GetActiveController(a), nullptr); // no component
    qel::ControllerComponent* component = qel::ControllerComponent::Create(a->GetHandle());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->GetControllerKind(), -1);
    int controllerObject = 0;
    auto* controller = reinterpret_cast<qel::Controller*>(&controllerObject);
    component->SetController(controller, 1);
    EXPECT_EQ(Instance::GetActiveController(a), nullptr); // not the active kind
    component->SetController(controller, 0);
    EXPECT_EQ(Instance::GetActiveController(a), controller);
    EXPECT_EQ(Instance::GetActiveController(nullptr), nullptr);
    const uint64_t handle = a->m_handle;
    a->m_handle = handle + (1ull << 32); // its own handle no longer resolves
    EXPECT_EQ(Instance::GetActiveController(a), nullptr);
    a->m_handle = handle;
    qel::ControllerComponent::PooledComponent::Remove(uint32_t(handle));
    EXPECT_EQ(Instance::GetActiveController(a), nullptr);
}

TEST_F(InstanceTest, TheUserDataComponentIsMadeOnceAndGoesWithTheInstance) {
    Instance* a = table.Alloc();
    EXPECT_EQ(a->m_userData, nullptr);
    qel::UserDataComponent* userData = a->GetOrCreateUserDataComponent();
    ASSERT_NE(userData, nullptr);
    EXPECT_EQ(userData->GetOwner(), a);
    EXPECT_EQ(userData->GetRecord(), nullptr);
    EXPECT_EQ(a->GetOrCreateUserDataComponent(), userData);
    EXPECT_EQ(a->m_userData, userData);
    int record = 0;
    userData->SetRecord(&record);
    table.Free(a); // the component is deleted with the instance; the record is not touched
}

TEST_F(InstanceTest, ClearTableFreesEveryLiveSlotWithItsBuffers) {
    std::vector<uint64_t> handles;
    for (int i = 0; i < 100; ++i) {
        Instance* it = table.Alloc();
        it->m_spawned.PushBack(uint64_t(i));
        it->m_secondArray.PushBack(uint64_t(i));
        it->ClearComponentSlot(40);
        it->GetOrCreateUserDataComponent();
        it->SetUniqueID(1000 + uint64_t(i));
        handles.push_back(it->GetHandle());
    }
    table.Free(table.FromHandle(handles[10])); // a free slot in between
    Instance::ClearTable();
    for (const uint64_t handle : handles) {
        EXPECT_EQ(Instance::FromHandle(handle), nullptr);
        EXPECT_EQ(table.GetSlotHandle(uint32_t(handle)), 0u);
    }
    EXPECT_EQ(Instance::FindByUniqueID(1050), nullptr);
    EXPECT_EQ(table.First(), nullptr);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_STREQ(table.GetName(), "-Empty-\n");
    // The slots are usable again, lowest first.
    Instance* again = table.Alloc();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(uint32_t(again->GetHandle()), 0u);
}

TEST_F(InstanceTest, TheStreamUnitComesFromTheStreamComponentWhenThereIsOne) {
    Instance* a = table.Alloc();
    a->m_streamUnitId = 6;
    EXPECT_EQ(Instance::GetStreamUnitId(a), 6u);
    uint32_t unitOfComponent = 9;
    a->SetComponent(reinterpret_cast<qel::StreamComponent*>(&unitOfComponent), 0);
    EXPECT_EQ(Instance::GetStreamUnitId(a), 6u); // no reader installed yet
    Instance::SetStreamUnitReader(
        [](const qel::StreamComponent* component) { return *reinterpret_cast<const uint32_t*>(component); });
    EXPECT_EQ(Instance::GetStreamUnitId(a), 9u);
    Instance::SetStreamUnitReader(nullptr);
    EXPECT_EQ(Instance::GetStreamUnitId(nullptr), 0u);
}

} // namespace
