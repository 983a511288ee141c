#include "engine/core/math/Random.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace qel {
namespace {

// The generator's state is process-wide and never reseeded, so its sequence from the start state is only
// seen in a fresh process: these checks run in a re-executed copy of the test program (the
// "threadsafe" death-test style starts the binary anew) and report through the exit code.

int RandomTestCheckStartSequence() {
    // Start state 891723 multiplied once: the upper half is 1525757354, so c = 7419125.
    if (Random() != 1525757354u) {
        return 1;
    }
    // The following draws as values in [0, 1).
    const float expected[] = {0.590891838f, 0.826492190f, 0.876585484f, 0.424195170f, 0.539718747f};
    for (float value : expected) {
        if (RandomRange(0.0f, 1.0f) != value) {
            return 2;
        }
    }
    return 0;
}

int RandomTestCheckFirstRange() {
    // 0.884428620 is the first draw in [0, 1], here scaled into [-2, 2].
    return RandomRange(-2.0f, 2.0f) == -2.0f + 4.0f * 0.884428620f ? 0 : 1;
}

// Draws from several threads take distinct consecutive steps of the one sequence: none lost, none
// repeated.
int RandomTestCheckConcurrentDraws() {
    constexpr int threadCount = 4;
    constexpr int drawsPerThread = 5000;
    std::vector<std::vector<uint32_t>> drawn(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < drawsPerThread; ++i) {
                drawn[t].push_back(Random());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<uint32_t> all;
    for (const auto& part : drawn) {
        all.insert(all.end(), part.begin(), part.end());
    }
    std::vector<uint32_t> expected;
    uint64_t state = 891723u;
    for (int i = 0; i < threadCount * drawsPerThread; ++i) {
        state *= 0x27bb2ee687b0b0fdull;
        expected.push_back(static_cast<uint32_t>(state >> 32));
    }
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    return all == expected ? 0 : 1;
}

TEST(RandomTest, SequenceFromTheStartState) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RandomTestCheckStartSequence()), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(RandomTestCheckFirstRange()), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(RandomTestCheckConcurrentDraws()), ::testing::ExitedWithCode(0), "");
}

TEST(RandomTest, ValuesStayInsideTheRange) {
    EXPECT_EQ(RandomRange(3.5f, 3.5f), 3.5f);
    for (int i = 0; i < 10000; ++i) {
        const float value = RandomRange(-1.0f, 4.0f);
        ASSERT_GE(value, -1.0f);
        ASSERT_LE(value, 4.0f);
    }
}

} // namespace
} // namespace qel
