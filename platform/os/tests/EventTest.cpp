#include "platform/os/Event.h"

#include "platform/os/NativeThread.h"

#include <gtest/gtest.h>

namespace yv::os {
namespace {

TEST(EventTest, AutoResetIsConsumedByOneWaitManualResetStays) {
    Event automatic(false, true);
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
    automatic.Set();
    automatic.Set(); // sets do not add up
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(1));

    Event manual(true);
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(WaitForever));
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());
}

struct EventTestWaiter {
    Event* event;
    Event started{true};
    static uint32_t Run(void* raw) {
        auto* self = static_cast<EventTestWaiter*>(raw);
        self->started.Set();
        return self->event->Wait(WaitForever) ? 7 : 0;
    }
};

TEST(EventTest, SetWakesAWaiterOnAnotherThread) {
    Event event(false);
    EventTestWaiter waiter{&event};
    NativeThread thread;
    ASSERT_TRUE(thread.Start(&EventTestWaiter::Run, &waiter, 64 * 1024));
    EXPECT_NE(thread.GetId(), 0u);
    ASSERT_TRUE(waiter.started.Wait(5000));
    EXPECT_FALSE(thread.Wait(0));
    event.Set();
    ASSERT_TRUE(thread.Wait(5000));
    EXPECT_EQ(thread.GetExitCode(), 7u);
    thread.Close();
    EXPECT_FALSE(thread.IsStarted());
}

} // namespace
} // namespace yv::os
