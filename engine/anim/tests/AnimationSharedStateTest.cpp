#include "engine/anim/AnimationSharedState.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(AnimationSharedStateTest, TheCallbackLockStartsAsItsOwnAndCanBeReplaced) {
    AnimationSharedState state;
    qel::CriticalSection* own = state.GetCallbackLock();
    ASSERT_NE(own, nullptr);
    qel::CriticalSection dispatcher(512);
    state.SetCallbackLock(&dispatcher);
    EXPECT_EQ(state.GetCallbackLock(), &dispatcher);

    // Entering the callback lock holds the replacing lock, so another thread cannot take it meanwhile.
    state.EnterCallbackLock();
    EXPECT_TRUE(dispatcher.IsHeldByCurrentThread());
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = dispatcher.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
    state.LeaveCallbackLock();
    EXPECT_FALSE(dispatcher.IsHeldByCurrentThread());

    state.SetCallbackLock(nullptr);
    EXPECT_EQ(state.GetCallbackLock(), own);
}

} // namespace
