#include "engine/core/job/JobQueue.h"

#include <gtest/gtest.h>

namespace {

qel::JobRecord JobQueueTestRecord(uint64_t tag) {
    qel::JobRecord record;
    record.kind = qel::JobRecordKind_Job;
    record.desc.AddParam(tag);
    record.chain = nullptr;
    return record;
}

// Near the wrap value the three counters wrap to 0 together and the queue stays first in, first out.
TEST(JobQueueTest, CountersWrapTogetherAndOrderIsKept) {
    qel::JobQueue queue;
    ASSERT_TRUE(queue.Init(1000));
    EXPECT_EQ(queue.GetWrapValue(), 0x10000000 / 1000 * 1000);
    queue.SetCounters(queue.GetWrapValue() - 3);

    uint64_t nextOut = 0;
    for (uint64_t tag = 0; tag < 10; ++tag) {
        queue.Push(JobQueueTestRecord(tag));
        if (tag % 2 == 1) { // keep two records in the queue across the wrap
            qel::JobRecord head;
            ASSERT_TRUE(queue.PeekHead(&head));
            EXPECT_EQ(head.desc.GetParam(0), nextOut++);
            queue.ConsumeHead();
        }
    }
    EXPECT_EQ(queue.GetCount(), 5);
    qel::JobRecord head;
    while (queue.PeekHead(&head)) {
        EXPECT_EQ(head.desc.GetParam(0), nextOut++);
        queue.ConsumeHead();
    }
    EXPECT_EQ(nextOut, 10u);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetReadCounter(), 7);
    EXPECT_EQ(queue.GetWriteCounter(), 7);
    EXPECT_EQ(queue.GetReservationCounter(), 7);
}

TEST(JobQueueTest, CapacityBelowOneHoldsNothing) {
    qel::JobQueue queue;
    EXPECT_TRUE(queue.Init(0));
    EXPECT_EQ(queue.GetWrapValue(), 0);
    EXPECT_TRUE(queue.IsEmpty());
    qel::JobRecord head;
    EXPECT_FALSE(queue.PeekHead(&head));
}

} // namespace
