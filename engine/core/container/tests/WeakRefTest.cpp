#include "engine/core/container/WeakRef.h"

#include "engine/core/container/RCObject.h"
#include "engine/core/container/WeakHandleTable.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

struct WeakRefTestObject : qel::RCObject {};

} // namespace

TEST(WeakRefTest, ReferencesShareOneEntryAndOutliveTheObject) {
    qel::WeakRef first;
    ASSERT_TRUE(qel::WeakHandleTable::IsInitialized());
    const uint32_t freeBefore = qel::WeakHandleTable::GetFreeCount();

    auto* object = new WeakRefTestObject;
    first.AssignObject(object);
    qel::WeakRef second(object);
    EXPECT_EQ(first.GetEntry(), second.GetEntry());
    EXPECT_EQ(first.GetEntry()->count, 3u); // the object and two references
    EXPECT_NE(object->GetWeakHandle(), 0);
    EXPECT_EQ(first.Get(), object);
    EXPECT_EQ(second.Lock(), object);
    EXPECT_EQ(qel::WeakHandleTable::GetFreeCount(), freeBefore - 1);

    qel::WeakRef third(second); // copies share the entry too
    EXPECT_EQ(third.GetEntry()->count, 4u);
    qel::WeakRef& alias = third;
    third = alias; // self-assignment keeps the entry alive
    EXPECT_EQ(third.GetEntry()->count, 4u);
    third.AssignObject(nullptr);
    EXPECT_TRUE(third.IsNull());

    delete object;
    // The entry stays taken until every reference has noticed.
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_TRUE(first.IsNull());
    EXPECT_EQ(qel::WeakHandleTable::GetFreeCount(), freeBefore - 1);
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_EQ(qel::WeakHandleTable::GetFreeCount(), freeBefore);
}

TEST(WeakRefTest, NotEqualDropsGoneObjectsFirst) {
    auto object = std::make_unique<WeakRefTestObject>();
    auto other = std::make_unique<WeakRefTestObject>();
    qel::WeakRef a(object.get());
    qel::WeakRef b(object.get());
    qel::WeakRef c(other.get());
    qel::WeakRef nullA;
    qel::WeakRef nullB;
    EXPECT_FALSE(qel::WeakRef::NotEqual(a, b));
    EXPECT_TRUE(qel::WeakRef::NotEqual(a, c));
    EXPECT_TRUE(qel::WeakRef::NotEqual(a, nullA));
    EXPECT_FALSE(qel::WeakRef::NotEqual(nullA, nullB));

    other.reset();
    EXPECT_FALSE(qel::WeakRef::NotEqual(c, nullA)); // gone: dropped, then equal to null
    EXPECT_TRUE(c.IsNull());
}

TEST(WeakRefTest, ReleaseOfHandleZeroTouchesNothing) {
    qel::WeakRef init;
    const uint32_t freeBefore = qel::WeakHandleTable::GetFreeCount();
    EXPECT_EQ(qel::WeakHandleTable::Release(0), 0);
    EXPECT_EQ(qel::WeakHandleTable::GetFreeCount(), freeBefore);
    // An object that never had a weak reference has no handle and releases nothing when it dies.
    delete new WeakRefTestObject;
    EXPECT_EQ(qel::WeakHandleTable::GetFreeCount(), freeBefore);
}

// Filling the table reports a fatal error instead of taking from an empty free list; the reference
// stays null, and the entries come back when the objects die.
TEST(WeakRefTest, FullTableReportsAndLeavesTheReferenceNull) {
    qel::WeakRef init;
    const uint32_t freeBefore = qel::WeakHandleTable::GetFreeCount();
    std::vector<std::unique_ptr<WeakRefTestObject>> objects;
    std::vector<std::unique_ptr<qel::WeakRef>> references;
    for (uint32_t i = 0; i < freeBefore; ++i) {
        objects.push_back(std::make_unique<WeakRefTestObject>());
        references.push_back(std::make_unique<qel::WeakRef>(objects.back().get()));
    }
    EXPECT_EQ(qel::WeakHandleTable::GetFreeCount(), 0u);
    {
        ash::testing::FatalErrorRecorder recorder;
        WeakRefTestObject extra;
        qel::WeakRef overflow(&extra);
        EXPECT_TRUE(overflow.IsNull());
        EXPECT_EQ(extra.GetWeakHandle(), 0);
        EXPECT_EQ(recorder.Dialogs().size(), 1u);
    }
    references.clear();
    objects.clear();
    EXPECT_EQ(qel::WeakHandleTable::GetFreeCount(), freeBefore);
}
