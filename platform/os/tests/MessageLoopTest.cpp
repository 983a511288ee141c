#include "platform/os/MessageLoop.h"

#include "platform/os/Event.h"
#include "platform/os/NativeThread.h"
#include "platform/os/System.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <vector>

namespace yv::os {
namespace {

uint32_t LoopTestEventType();

struct LoopTestWindow {
    std::vector<uint32_t> types;
    std::vector<int32_t> codes;
    static void Procedure(void* context, const SDL_Event& event) {
        auto* window = static_cast<LoopTestWindow*>(context);
        window->types.push_back(event.type);
        window->codes.push_back(event.type == LoopTestEventType() ? event.user.code : -1);
    }
};

struct LoopTestThread {
    Event running{true};
    int exitCode = 0;
    static uint32_t Run(void* raw) {
        auto* self = static_cast<LoopTestThread*>(raw);
        self->running.Set();
        self->exitCode = RunMessageLoop();
        return 0;
    }
};

// An event type of the test's own (the loop registers its quit message as another).
uint32_t LoopTestEventType() {
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

SDL_Event MakeUserEvent(uint32_t windowId, int32_t code) {
    SDL_Event event = {};
    event.user.type = LoopTestEventType();
    event.user.windowID = windowId;
    event.user.code = code;
    return event;
}

TEST(MessageLoopTest, EventsGoToTheirWindowAndWindowlessEventsToAll) {
    LoopTestWindow first, second;
    RegisterWindowProcedure(1, &LoopTestWindow::Procedure, &first);
    RegisterWindowProcedure(2, &LoopTestWindow::Procedure, &second);
    DispatchEvent(MakeUserEvent(2, 20));
    DispatchEvent(MakeUserEvent(0, 7));  // belongs to no window
    DispatchEvent(MakeUserEvent(3, 30)); // a window nobody registered
    UnregisterWindowProcedure(2);
    DispatchEvent(MakeUserEvent(2, 21));
    UnregisterWindowProcedure(1);
    EXPECT_EQ(first.codes, (std::vector<int32_t>{7}));
    EXPECT_EQ(second.codes, (std::vector<int32_t>{20, 7}));
}

TEST(MessageLoopTest, QuitEndsOnlyTheLoopOfItsThreadAfterEarlierEvents) {
    ASSERT_TRUE(InitMessageQueue());
    ASSERT_NE(LoopTestEventType(), static_cast<uint32_t>(-1));
    LoopTestWindow window;
    RegisterWindowProcedure(5, &LoopTestWindow::Procedure, &window);
    LoopTestThread loop;
    NativeThread thread;
    ASSERT_TRUE(thread.Start(&LoopTestThread::Run, &loop, 128 * 1024));
    ASSERT_TRUE(loop.running.Wait(5000));
    EXPECT_FALSE(IsMessageLoopRunning(GetCurrentThreadId()));

    SDL_Event event = MakeUserEvent(5, 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // A quit for another thread is dropped; the loop keeps running.
    ASSERT_TRUE(PostQuitMessageToThread(GetCurrentThreadId(), 9));
    event = MakeUserEvent(5, 2);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    ASSERT_TRUE(PostQuitMessageToThread(thread.GetId(), 42));
    ASSERT_TRUE(thread.Wait(5000));
    EXPECT_FALSE(IsMessageLoopRunning(thread.GetId()));
    thread.Close();
    UnregisterWindowProcedure(5);
    ShutdownMessageQueue();

    EXPECT_EQ(loop.exitCode, 42);
    EXPECT_EQ(window.codes, (std::vector<int32_t>{1, 2}));
}

} // namespace
} // namespace yv::os
