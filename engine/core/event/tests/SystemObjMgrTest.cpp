#include "engine/core/event/SystemObjMgr.h"

#include "engine/core/event/ContainerObjMgr.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_poolLog;

struct PoolTestObject : ObjBase {
    explicit PoolTestObject(std::string n) : name(std::move(n)) {}
    void OnDestroy() override { g_poolLog.push_back("destroy " + name); }
    std::string name;
};

ObjBase* PoolTestCreate(uint32_t) {
    return nullptr;
}

void PoolTestFree(ObjBase* object) {
    auto* typed = static_cast<PoolTestObject*>(object);
    g_poolLog.push_back("free " + typed->name);
    delete typed;
}

const SystemObjPoolDescriptor g_poolTestTable[] = {
    {7, {1, 2, 3}, &PoolTestCreate, &PoolTestFree, "PoolTestObject"},
    {9, {4, 5, 6}, &PoolTestCreate, &PoolTestFree, "SecondPool"},
    {SystemObjPoolDescriptor::EndOfTable, {0, 0, 0}, nullptr, nullptr, nullptr},
};

// Links a new object at the end of the pool's live list.
PoolTestObject* PoolTestAdd(SystemObjPool& pool, const char* name) {
    auto* object = new PoolTestObject(name);
    object->m_linked = 1;
    object->m_previous = pool.tail.m_previous;
    object->m_next = &pool.tail;
    pool.tail.m_previous->m_next = object;
    pool.tail.m_previous = object;
    return object;
}

class SystemObjMgrTest : public ::testing::Test {
protected:
    void SetUp() override { g_poolLog.clear(); }
    SystemObjMgr manager{g_poolTestTable};
};

TEST_F(SystemObjMgrTest, PoolsComeFromTheTableAndManagersAreNumbered) {
    ASSERT_EQ(manager.GetPoolCount(), 2u);
    EXPECT_EQ(manager.GetDescriptorCount(), 2u);
    EXPECT_STREQ(manager.GetPool(1).typeName, "SecondPool");
    SystemObjPool& pool = manager.GetPool(0);
    EXPECT_EQ(pool.head.m_next, &pool.tail);
    EXPECT_EQ(SystemObjMgr::First(pool), nullptr);
    SystemObjMgr other(g_poolTestTable);
    EXPECT_EQ(other.GetInstanceNumber(), manager.GetInstanceNumber() + 1);
}

TEST_F(SystemObjMgrTest, DeferredObjectsGoAtTheNextProcessingOrAfterTheirCountdown) {
    SystemObjPool& pool = manager.GetPool(0);
    PoolTestObject* a = PoolTestAdd(pool, "a");
    PoolTestObject* b = PoolTestAdd(pool, "b");
    PoolTestObject* c = PoolTestAdd(pool, "c");
    pool.deferred.PushBack({0, b});
    manager.Update();
    EXPECT_EQ(g_poolLog, (std::vector<std::string>{"destroy b", "free b"}));
    EXPECT_EQ(a->m_next, c);
    EXPECT_EQ(c->m_previous, a);
    EXPECT_EQ(pool.deferred.GetCount(), 0u);

    // Countdown mode: destroyed on the third processing, slot 2 before the free function.
    g_poolLog.clear();
    pool.countdownMode = 1;
    pool.deferred.PushBack({3, a});
    pool.deferred.PushBack({1, c});
    manager.Update();
    EXPECT_EQ(g_poolLog, (std::vector<std::string>{"destroy c", "free c"}));
    manager.Update();
    EXPECT_EQ(g_poolLog.size(), 2u);
    manager.Update();
    EXPECT_EQ(g_poolLog, (std::vector<std::string>{"destroy c", "free c", "destroy a", "free a"}));
    EXPECT_EQ(SystemObjMgr::First(pool), nullptr);
}

TEST_F(SystemObjMgrTest, RequestsDestroyOrForgetTheLiveObjects) {
    SystemObjPool& pool = manager.GetPool(0);
    PoolTestAdd(pool, "a");
    PoolTestAdd(pool, "b");
    pool.destroyAllRequest = 1;
    manager.Update();
    EXPECT_EQ(g_poolLog, (std::vector<std::string>{"destroy a", "free a", "destroy b", "free b"}));
    EXPECT_EQ(pool.destroyAllRequest, 0);
    EXPECT_EQ(pool.head.m_next, &pool.tail);

    // A clear request forgets the objects without destroying them.
    g_poolLog.clear();
    PoolTestObject* kept = PoolTestAdd(pool, "kept");
    pool.deferred.PushBack({0, kept});
    pool.clearRequest = 1;
    pool.countdownMode = 1;
    pool.deferred[0].countdown = 5;
    manager.Update();
    EXPECT_TRUE(g_poolLog.empty());
    EXPECT_EQ(pool.deferred.GetCount(), 0u);
    EXPECT_EQ(SystemObjMgr::First(pool), nullptr);
    delete kept;
}

TEST(ContainerObjMgrTest, OneNodePoolFromItsTable) {
    const SystemObjPoolDescriptor& entry = ContainerObjMgr::s_descriptors[0];
    EXPECT_EQ(entry.typeId, 1u);
    EXPECT_EQ(entry.sizing[0], 50u);
    EXPECT_EQ(entry.sizing[1], 100u);
    EXPECT_EQ(entry.sizing[2], 56u);
    EXPECT_EQ(ContainerObjMgr::s_descriptors[1].typeId, SystemObjPoolDescriptor::EndOfTable);
    ContainerObjMgr* manager = ContainerObjMgr::Create();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->GetPoolCount(), 1u);
    SystemObjPool& pool = manager->GetPool(0);
    EXPECT_STREQ(pool.typeName, "SimpleLinkedListNode");
    // Node arrays made and freed by the table's functions (the sanitizer build checks the block).
    ObjBase* nodes = pool.create(3);
    ASSERT_NE(nodes, nullptr);
    EXPECT_EQ(nodes[0].m_linked, 0);
    pool.free(nodes);
    ContainerObjMgr::DestroyManager(manager);
}

} // namespace
