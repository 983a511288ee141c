#include "engine/core/thread/EventFlags32.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(EventFlags32Test, CountIsCappedAtThirtyTwo) {
    EXPECT_EQ(qel::EventFlags32(true, 40).GetCount(), 32u);
    EXPECT_EQ(qel::EventFlags32(true, 5).GetCount(), 5u);
    qel::EventFlags32 five(false, 5);
    five.Set(0xFFFFFFFFu);
    EXPECT_EQ(five.GetSignalled(), 0x1Fu); // only the five events exist
    EXPECT_EQ(five.WaitAny(1u << 7), -1);  // no such event: the wait cannot be made
    EXPECT_EQ(five.WaitAll(0), -1);
}

TEST(EventFlags32Test, WaitAnyAnswersTheHighestSignalledBit) {
    qel::EventFlags32 autoReset(true, 32);
    autoReset.Set((1u << 3) | (1u << 5));
    EXPECT_EQ(autoReset.WaitAny((1u << 3) | (1u << 5)), 5);
    EXPECT_EQ(autoReset.WaitAny((1u << 3) | (1u << 5)), 3); // auto-reset consumed only event 5
    EXPECT_EQ(autoReset.GetSignalled(), 0u);

    qel::EventFlags32 manual(false, 32);
    manual.Set(1u << 31);
    EXPECT_EQ(manual.WaitAny(1u << 31), 31);
    EXPECT_EQ(manual.WaitAny(1u << 31), 31); // manual-reset stays signalled
    manual.Reset(1u << 31);
    EXPECT_EQ(manual.GetSignalled(), 0u);
}

TEST(EventFlags32Test, WaitAllWaitsForEveryEventFromOtherThreads) {
    qel::EventFlags32 flags(true, 8);
    int result = -2;
    std::thread waiter([&] { result = flags.WaitAll(0b1011); });
    flags.Set(0b0001);
    flags.Set(0b0010);
    flags.Set(0b1000 | 0b0100);
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(flags.GetSignalled(), 0b0100u); // the waited events were consumed together, event 2 stays
}

} // namespace
