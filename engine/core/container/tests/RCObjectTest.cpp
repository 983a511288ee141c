#include "engine/core/container/RCObject.h"

#include "engine/core/container/RCPtr.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct RCObjectTestTarget : qel::RCObject {
    explicit RCObjectTestTarget(int* destroyed) : m_destroyed(destroyed) {}
    ~RCObjectTestTarget() override { ++*m_destroyed; }
    int* m_destroyed;
};

// Returns itself to its owner instead of being deleted.
struct RCObjectTestPooled : qel::RCObject {
    void DeleteThis() override { ++m_returned; }
    int m_returned = 0;
};

struct RCObjectTestShared : qel::RCObjectThreadSafe {
    explicit RCObjectTestShared(std::atomic<int>* deletions) : m_deletions(deletions) {}
    void DeleteThis() override { m_deletions->fetch_add(1); }
    std::atomic<int>* m_deletions;
};

} // namespace

TEST(RCObjectTest, LastReleaseDestroysThroughDeleteThis) {
    int destroyed = 0;
    auto* object = new RCObjectTestTarget(&destroyed);
    EXPECT_EQ(object->GetRefCount(), 0);
    {
        qel::RCPtr<RCObjectTestTarget> a(object);
        qel::RCPtr<RCObjectTestTarget> b = a;
        EXPECT_EQ(object->GetRefCount(), 2);
        a.Reset();
        EXPECT_EQ(object->GetRefCount(), 1);
        a = b;
        a = b;       // reassigning the same target keeps the count
        a = a.Get(); // and so does assigning an object its own pointer already holds
        EXPECT_EQ(object->GetRefCount(), 2);
        qel::RCPtr<RCObjectTestTarget> moved(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(object->GetRefCount(), 2);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    RCObjectTestPooled pooled;
    { qel::RCPtr<RCObjectTestPooled> p(&pooled); }
    EXPECT_EQ(pooled.m_returned, 1);

    qel::RCPtr<RCObjectTestTarget> none;
    none.Reset(); // a null pointer does nothing
    EXPECT_FALSE(none);
}

TEST(RCObjectTest, CopyingAnObjectDoesNotCopyItsCount) {
    int destroyed = 0;
    RCObjectTestTarget original(&destroyed);
    original.AddRef();
    RCObjectTestTarget copy(original);
    EXPECT_EQ(copy.GetRefCount(), 0);
    copy = original;
    EXPECT_EQ(copy.GetRefCount(), 0);
}

// Threads add and drop references concurrently; the count never reaches 0 early and exactly one
// release deletes.
TEST(RCObjectTest, ThreadSafeCountDeletesExactlyOnce) {
    std::atomic<int> deletions{0};
    RCObjectTestShared object(&deletions);
    object.AddRef(); // the test's own reference
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&object] {
            for (int i = 0; i < 20000; ++i) {
                qel::RCPtr<RCObjectTestShared> p(&object);
                qel::RCPtr<RCObjectTestShared> q = p;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(deletions.load(), 0);
    EXPECT_EQ(object.GetRefCount(), 1);
    object.Release();
    EXPECT_EQ(deletions.load(), 1);
}
