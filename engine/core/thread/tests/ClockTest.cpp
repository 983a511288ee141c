#include "engine/core/thread/Clock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::atomic<uint64_t> s_fakeTicks{0};

uint64_t FakeCounter() {
    return s_fakeTicks.load();
}

class ClockTest : public ::testing::Test {
protected:
    void TearDown() override {
        qel::SetClockCounter(nullptr, 0);
        qel::InitClock();
    }
    // A counter of the given frequency standing at ticks, and the clock started there.
    static void UseFakeCounter(uint64_t frequency, uint64_t ticks) {
        s_fakeTicks = ticks;
        qel::SetClockCounter(FakeCounter, frequency);
        qel::InitClock();
    }
};

TEST_F(ClockTest, RunningTotalIgnoresBackwardSteps) {
    UseFakeCounter(1000000, 5000); // one tick per microsecond
    EXPECT_EQ(qel::GetTimeUs(), 0u);
    s_fakeTicks = 6500;
    EXPECT_EQ(qel::GetTimeUs(), 1500u);
    s_fakeTicks = 6000; // backwards: same total, and the new reading is the base
    EXPECT_EQ(qel::GetTimeUs(), 1500u);
    s_fakeTicks = 6499;
    EXPECT_EQ(qel::GetTimeUs(), 1999u);
    EXPECT_EQ(qel::GetTimeMs(), 1u);
    s_fakeTicks = 6500;
    EXPECT_EQ(qel::GetTimeMs(), 2u);
    // A counter value whose product with a million passes 64 bits still converts without wrapping.
    s_fakeTicks = uint64_t(1) << 60;
    qel::InitClock();
    s_fakeTicks = (uint64_t(1) << 60) + 250;
    EXPECT_EQ(qel::GetTimeUs(), 2250u);
}

TEST_F(ClockTest, TicksConvertWithTheCounterFrequency) {
    UseFakeCounter(10000000, 0); // 10 MHz
    s_fakeTicks = 12345;
    EXPECT_EQ(qel::GetRawTicks(), 12345u);
    EXPECT_EQ(qel::TicksToMicroseconds(1000), 100u);
    EXPECT_EQ(qel::GetTimeUs(), 1234u);
}

TEST_F(ClockTest, SystemClockIsMonotonicOnEveryThread) {
    qel::InitClock();
    std::atomic<bool> backwards{false};
    std::vector<std::thread> readers;
    for (int thread = 0; thread < 4; ++thread) {
        readers.emplace_back([&backwards] {
            uint64_t previous = qel::GetTimeUs();
            for (int i = 0; i < 20000; ++i) {
                const uint64_t now = qel::GetTimeUs();
                if (now < previous) {
                    backwards = true;
                }
                previous = now;
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_FALSE(backwards.load());
    const uint64_t before = qel::GetTimeUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // real time has to pass for the clock to move
    EXPECT_GE(qel::GetTimeUs() - before, 5000u);
}

uint64_t ClockTestStoppedCounter() {
    return 5;
}

// A running counter gives a plausible rate; a counter that never moves ends the measurement with the
// fallback instead of waiting for ever.
TEST_F(ClockTest, TimeStampRateIsPlausible) {
    const uint64_t perMicrosecond = qel::MeasureTscPerMicrosecond();
    EXPECT_GE(perMicrosecond, 100u); // 100 MHz to 10 GHz
    EXPECT_LE(perMicrosecond, 10000u);
    qel::SetClockCounter(&ClockTestStoppedCounter, 1000000);
    EXPECT_EQ(qel::MeasureTscPerMicrosecond(), 500u);
    qel::SetClockCounter(nullptr, 0);
}

} // namespace
