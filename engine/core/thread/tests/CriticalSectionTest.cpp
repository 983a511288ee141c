#include "engine/core/thread/CriticalSection.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSectionTest, ReentersForTheOwnerAndExcludesOthers) {
    qel::CriticalSection section(64);
    section.Enter();
    section.Enter();
    EXPECT_TRUE(section.IsHeldByCurrentThread());
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = section.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
    section.Leave();
    EXPECT_TRUE(section.IsHeldByCurrentThread()); // still held once
    section.Leave();
    EXPECT_FALSE(section.IsHeldByCurrentThread());
    std::thread([&] {
        otherGotIt = section.TryEnter();
        if (otherGotIt) {
            section.Leave();
        }
    }).join();
    EXPECT_TRUE(otherGotIt);
}

// Without spinning a contended thread sleeps at once and Leave frees the lock with a fenced store; with
// spinning Leave uses a plain store and sleepers rely on the process-wide barrier. A lost wake-up would
// leave a thread asleep and the test would not finish.
TEST(CriticalSectionTest, SerialisesContendedUpdates) {
    for (const uint32_t spinCount : {0u, 64u}) {
        SCOPED_TRACE(spinCount);
        qel::CriticalSection section(spinCount);
        long counter = 0;
        std::vector<std::thread> threads;
        for (int thread = 0; thread < 4; ++thread) {
            threads.emplace_back([&] {
                for (int i = 0; i < 50000; ++i) {
                    qel::CriticalSectionLock lock(section);
                    qel::CriticalSectionLock again(section);
                    ++counter;
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(counter, 4 * 50000);
    }
}

} // namespace
