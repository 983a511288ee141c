// The replicated world managers' common frame: per-class registries with their role lists and the class IDs.
#include "engine/stream/NetWorldManager.h"

#include "engine/core/net/NetBitStream.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/tests/MarkupTestSupport.h"

#include <gtest/gtest.h>

namespace {

using markuptest::TestMarkupManager;
using qel::NetObject;

TEST(NetWorldManagerTest, RegistryFollowsRegistrationAndRoleChanges) {
    qel::NetClassRegistry& registry = qel::GetNetClassRegistry(qel::NetWorldManager_Markup);
    ASSERT_TRUE(registry.map.empty());
    TestMarkupManager manager;
    EXPECT_EQ(manager.GetNetRole(), NetObject::Role_None);

    // Without a role: the class map only.
    ASSERT_TRUE(manager.Register());
    EXPECT_FALSE(manager.Register()) << "registering twice changes nothing";
    EXPECT_EQ(registry.map.at(MarkupManager::NetId), &manager);
    EXPECT_EQ(registry.master.GetHead(), nullptr);
    EXPECT_EQ(NetObject::Find(MarkupManager::NetId), &manager);

    // Master: the master list and the second master list, with the global list.
    EXPECT_EQ(manager.BecomeMaster(), NetObject::Role_Master);
    EXPECT_EQ(manager.BecomeMaster(), NetObject::Role_Master);
    EXPECT_EQ(manager.BecomeDuplicate(), NetObject::Role_Master) << "only an object without a role takes one";
    EXPECT_EQ(registry.master.GetCount(), 1u);
    EXPECT_EQ(registry.masterSecond.GetCount(), 1u);
    EXPECT_EQ(registry.duplicate.GetHead(), nullptr);
    EXPECT_TRUE(NetObject::IsInRoleList(&manager, NetObject::Role_Master));

    // Released: both lists lose their sentinel; becoming a duplicate makes new ones.
    EXPECT_EQ(manager.ReleaseDuplicate(), NetObject::Role_Master);
    EXPECT_EQ(manager.ReleaseMaster(), NetObject::Role_None);
    EXPECT_EQ(registry.master.GetHead(), nullptr);
    EXPECT_EQ(registry.masterSecond.GetHead(), nullptr);
    EXPECT_TRUE(NetObject::IsInRoleList(&manager, NetObject::Role_None));
    EXPECT_EQ(manager.BecomeDuplicate(), NetObject::Role_Duplicate);
    EXPECT_TRUE(registry.duplicate.Contains(&manager));
    EXPECT_TRUE(registry.duplicateSecond.Contains(&manager));
    EXPECT_TRUE(NetObject::IsInRoleList(&manager, NetObject::Role_Duplicate));

    // Unregistered: every list of the class empty, out of both maps.
    EXPECT_TRUE(manager.Unregister());
    EXPECT_FALSE(manager.Unregister());
    EXPECT_TRUE(registry.map.empty());
    EXPECT_EQ(registry.duplicate.GetHead(), nullptr);
    EXPECT_EQ(registry.duplicateSecond.GetHead(), nullptr);
    EXPECT_EQ(NetObject::Find(MarkupManager::NetId), nullptr);

    // Not in the class map: the role changes in the base registry only.
    EXPECT_EQ(manager.ReleaseDuplicate(), NetObject::Role_None);
    EXPECT_EQ(manager.BecomeMaster(), NetObject::Role_Master);
    EXPECT_EQ(registry.master.GetHead(), nullptr);

    // An override id is the key.
    TestMarkupManager other;
    other.SetOverrideId(0x1234);
    ASSERT_TRUE(other.Register());
    EXPECT_EQ(registry.map.count(0x1234), 1u);
    EXPECT_EQ(registry.map.count(MarkupManager::NetId), 0u);
}

TEST(NetWorldManagerTest, ManagersNameTheirClassFirstInTheConstructionStream) {
    TestMarkupManager markup;
    qel::StreamLayerManager layers(NetObject::Role_Duplicate);
    struct Case {
        NetObject* object;
        uint64_t netId;
        uint32_t typeId;
        const char* name;
    } cases[] = {
        {&markup, 0x40FFFFF4, 6, "MarkupManager"},
        {&layers, 0x40FFFFFB, 13, "StreamLayerManager"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object->GetNetId(), c.netId);
        EXPECT_EQ(c.object->GetNetTypeId(), c.typeId);
        EXPECT_STREQ(c.object->GetTypeName(), c.name);
        EXPECT_TRUE(c.object->UsesSecondLists());
        qel::NetBitStream stream;
        c.object->WriteConstruction(stream);
        ASSERT_GE(stream.GetData().size(), 1u);
        EXPECT_EQ(stream.GetData()[0], c.typeId);
    }
}

} // namespace
