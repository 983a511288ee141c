#include "engine/core/thread/CriticalSection.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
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

// Without spinning a contended thread sleeps at once; with spinning it mostly takes the lock while
// spinning and sleeps only now and then; at the heap's spin count sleepers and spinners mix. A lost
// wake-up would leave a thread asleep and the test would not finish.
TEST(CriticalSectionTest, SerialisesContendedUpdates) {
    for (const uint32_t spinCount : {0u, 64u, 1000u}) {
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

// The scheduler state of a thread of this process ('S' while it sleeps in the kernel).
char ThreadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t nameEnd = text.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= text.size() ? '?' : text[nameEnd + 2];
}

// Every waiter has spun out and sleeps before the owner leaves once: the one release must wake a sleeper,
// and each woken thread's release must wake the next, until all have passed. A sleeper left behind would
// keep the test from finishing.
TEST(CriticalSectionTest, ReleaseHandsTheLockThroughEverySleeper) {
    constexpr int Waiters = 6;
    for (const uint32_t spinCount : {0u, 1000u}) {
        SCOPED_TRACE(spinCount);
        qel::CriticalSection section(spinCount);
        std::atomic<pid_t> tids[Waiters] = {};
        std::atomic<int> passed{0};
        section.Enter();
        std::vector<std::thread> threads;
        for (int waiter = 0; waiter < Waiters; ++waiter) {
            threads.emplace_back([&, waiter] {
                tids[waiter].store(static_cast<pid_t>(syscall(SYS_gettid)));
                qel::CriticalSectionLock lock(section);
                passed.fetch_add(1);
            });
        }
        for (int waiter = 0; waiter < Waiters; ++waiter) {
            while (tids[waiter].load() == 0 || ThreadState(tids[waiter].load()) != 'S') {
                std::this_thread::yield();
            }
        }
        EXPECT_EQ(passed.load(), 0);
        section.Leave();
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(passed.load(), Waiters);
        EXPECT_TRUE(section.TryEnter()); // free again
        section.Leave();
    }
}

} // namespace
