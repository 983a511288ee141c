// The named-value component: its pool and slot, creation on demand only for live instances, its network
// identity, the team read, and the write rules of its own setters.
#include "engine/object/NamedValueComponent.h"

#include "engine/object/HashTypeName.h"
#include "engine/object/NamedValueCatalogue.h"
#include "engine/object/tests/NamedValueTestSupport.h"

#include <gtest/gtest.h>

namespace {

using qel::NamedValue;
using qel::NamedValueComponent;
using qel::Symbol;

class NamedValueComponentTest : public namedvalue_test::NamedValueFixture {};

TEST_F(NamedValueComponentTest, CreateAttachesToSlotThreeOfALiveInstanceOnly) {
    Instance* instance = MakeInstance(0x1234);
    const uint64_t handle = instance->GetHandle();
    EXPECT_EQ(NamedValueComponent::Create(handle & 0xFFFFFFFFu), nullptr); // serial 0 names no instance
    EXPECT_EQ(Instance::GetNamedValueComponent(handle), nullptr);

    NamedValueComponent* component = NamedValueComponent::CreateAndAttach(handle);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(qel::ComponentSlotOf<NamedValueComponent>::Get(), 3u);
    EXPECT_EQ(Instance::GetComponentUnchecked<NamedValueComponent>(instance, 3), component);
    EXPECT_EQ(component->GetOwnerHandle(), handle);
    EXPECT_TRUE(component->IsAttached());
    EXPECT_STREQ(component->GetTypeName(), "NamedValueComponent");
    EXPECT_EQ(component->GetTypeId(), qel::HashTypeName("namedvalue"));
    EXPECT_EQ(component->GetNetId(), Instance::Combine(0x1234, qel::HashTypeName("namedvalue")));
    EXPECT_EQ(qel::NetObject::Find(component->GetNetId()), component);
    EXPECT_EQ(NamedValueComponent::GetPool().GetLiveCount(), 1u);
    // A second creation answers the component the instance has.
    EXPECT_EQ(NamedValueComponent::CreateAndAttach(handle), component);
    EXPECT_EQ(NamedValueComponent::GetPool().GetLiveCount(), 1u);

    // Once the slot holds another instance, the old handle creates nothing in it.
    FreeInstance(instance);
    EXPECT_EQ(qel::NetObject::Find(Instance::Combine(0x1234, qel::HashTypeName("namedvalue"))), nullptr);
    Instance* successor = MakeInstance(0x5678);
    ASSERT_EQ(uint32_t(successor->GetHandle()), uint32_t(handle));
    EXPECT_EQ(NamedValueComponent::CreateAndAttach(handle), nullptr);
    EXPECT_EQ(Instance::GetNamedValueComponent(successor->GetHandle()), nullptr);
    EXPECT_EQ(NamedValueComponent::GetPool().GetLiveCount(), 0u);
}

TEST_F(NamedValueComponentTest, ComponentsOfInstancesFreedWithoutDestructionAreDestroyedAsOrphans) {
    Instance* kept = MakeInstance(0x31);
    Instance* cleared = MakeInstance(0x32);
    NamedValueComponent* keptComponent = NamedValueComponent::CreateAndAttach(kept->GetHandle());
    NamedValueComponent* orphan = NamedValueComponent::CreateAndAttach(cleared->GetHandle());
    ASSERT_NE(orphan, nullptr);
    const uint64_t orphanId = orphan->GetNetId();
    InstanceArray::Get().Free(cleared); // as clearing the table does: no destruction steps run
    EXPECT_EQ(NamedValueComponent::GetPool().GetLiveCount(), 2u);
    EXPECT_EQ(NamedValueComponent::DestroyOrphans(), 1u);
    EXPECT_EQ(NamedValueComponent::GetPool().GetLiveCount(), 1u);
    EXPECT_EQ(qel::NetObject::Find(orphanId), nullptr); // its network id is free for a reloaded instance
    EXPECT_EQ(Instance::GetNamedValueComponent(kept->GetHandle()), keptComponent);
    EXPECT_EQ(NamedValueComponent::DestroyOrphans(), 0u);
}

TEST_F(NamedValueComponentTest, NetRoleFollowsTheOwnersNetworkFlags) {
    const struct {
        uint32_t flags;
        uint8_t role;
    } rows[] = {
        {Instance::IF_NET_LOCAL, qel::NetObject::Role_Master},
        {Instance::IF_NET_REMOTE, qel::NetObject::Role_Duplicate},
        {Instance::IF_NET_LOCAL | Instance::IF_NET_REMOTE, qel::NetObject::Role_Master},
        {Instance::IF_AUTHORITY, qel::NetObject::Role_Master},
        {0, qel::NetObject::Role_Duplicate},
    };
    uint64_t id = 100;
    for (const auto& row : rows) {
        Instance* instance = MakeInstance(++id, row.flags);
        NamedValueComponent* component = NamedValueComponent::Create(instance->GetHandle());
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->GetNetRole(), qel::NetObject::Role_None); // not attached yet
        ASSERT_TRUE(component->Attach(instance));
        EXPECT_FALSE(component->Attach(instance)); // only once
        EXPECT_EQ(component->GetNetRole(), row.role) << row.flags;
    }
}

TEST_F(NamedValueComponentTest, GetTeamReadsTheTeamValueAsAnInteger) {
    EXPECT_EQ(Instance::GetTeam(nullptr), 0);
    Instance* instance = MakeInstance(0x77);
    EXPECT_EQ(Instance::GetTeam(instance), 0); // no component
    NamedValueComponent* component = NamedValueComponent::CreateAndAttach(instance->GetHandle());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(Instance::GetTeam(instance), 0); // no value
    const Symbol team = Symbol::FromName(qel::NamedValueCatalogue::GetName(531));
    component->SetFloat(team, 2.9f);
    EXPECT_EQ(Instance::GetTeam(instance), 2);
    component->SetInt(team, 3);
    EXPECT_EQ(Instance::GetTeam(instance), 3);
    component->SetInt(Symbol::FromName("Team"), 8); // names are case-sensitive
    EXPECT_EQ(Instance::GetTeam(instance), 3);
    // The same through the symbol resolved at game initialisation.
    NamedValueComponent::ResolveWellKnownSymbols();
    EXPECT_EQ(Instance::GetTeam(instance), 3);
    // A record whose handle no longer resolves has no team.
    Instance copyOfHandle;
    copyOfHandle.m_handle = instance->GetHandle() + (uint64_t(1) << 32);
    EXPECT_EQ(Instance::GetTeam(&copyOfHandle), 0);
}

TEST_F(NamedValueComponentTest, OwnSettersWriteAndRefusedWritesOnlyCreateTheEntry) {
    Instance* master = MakeInstance(1, Instance::IF_NET_LOCAL);
    Instance* duplicate = MakeInstance(2, Instance::IF_NET_REMOTE);
    NamedValueComponent* own = NamedValueComponent::CreateAndAttach(master->GetHandle());
    NamedValueComponent* copy = NamedValueComponent::CreateAndAttach(duplicate->GetHandle());
    const Symbol health = Symbol::FromName("health_percent");
    const Symbol local = Symbol::FromName("player_breath");
    W().localOnly.insert(local.index);

    // Without a session every machine writes and nothing is queued.
    copy->SetFloat(health, 0.5f);
    EXPECT_FLOAT_EQ(copy->FindValue(health)->GetFloat(), 0.5f);
    EXPECT_TRUE(copy->CanWrite(health));

    W().session = true;
    EXPECT_FALSE(copy->CanWrite(health));
    EXPECT_TRUE(copy->CanWrite(local));
    EXPECT_TRUE(own->CanWrite(health));
    copy->SetFloat(health, 0.9f);
    EXPECT_FLOAT_EQ(copy->FindValue(health)->GetFloat(), 0.5f);
    const Symbol fresh = Symbol::FromName("fresh");
    copy->SetInt(fresh, 4);
    ASSERT_NE(copy->FindValue(fresh), nullptr);
    EXPECT_EQ(copy->FindValue(fresh)->tag, NamedValue::Tag_Float); // created, not written
    copy->SetBool(local, true);
    EXPECT_TRUE(copy->FindValue(local)->GetBool());
    EXPECT_EQ(copy->GetOperations().GetPendingCount(), 0u);

    // The master writes and queues; a local-only name is never queued.
    own->SetVector3(health, 1, 2, 3);
    own->SetBool(local, true);
    EXPECT_EQ(own->GetOperations().GetPendingCount(), 1u);
    EXPECT_NE(own->GetOperations().FindPending(health), nullptr);
    EXPECT_TRUE(qel::NetObject::IsChanged(own));

    EXPECT_EQ(NamedValueComponent::EraseValue(own->GetValues(), health), 1u);
    EXPECT_EQ(own->FindValue(health), nullptr);
    EXPECT_EQ(NamedValueComponent::EraseValue(own->GetValues(), health), 0u);
}

} // namespace
