// The message loop of a thread that owns windows, over SDL's event queue. SDL keeps one queue for the
// process, so only one thread pumps at a time (the launcher on the main thread, later the message thread).
// Quit messages are addressed to a thread id: a loop ends only on its own thread's quit message and drops
// the quit messages of other threads, as a quit posted to an ended thread is lost. Window procedures are
// registered by SDL window id and run on the pumping thread; events that belong to no window (devices,
// displays, keyboard layout) go to every registered procedure. Registration is thread-safe.
#pragma once

#include <SDL2/SDL_events.h>
#include <cstdint>

namespace yv::os {

using WindowProcedure = void (*)(void* context, const SDL_Event& event);

// Starts SDL's event queue for this process (counted: each successful call needs a ShutdownMessageQueue).
bool InitMessageQueue();
void ShutdownMessageQueue();

// Posts the quit message to the loop of the thread with that kernel id; false when SDL refused it.
bool PostQuitMessageToThread(uint32_t threadId, int exitCode);

// Retrieves and dispatches events until the calling thread's quit message arrives (its exit code is
// returned) or waiting fails (-1). SDL's per-thread data of the calling thread is freed on return.
int RunMessageLoop();
// True while the thread with that kernel id runs RunMessageLoop.
bool IsMessageLoopRunning(uint32_t threadId);
// Dispatches one event as the loop does (for loops of their own and tests).
void DispatchEvent(const SDL_Event& event);

void RegisterWindowProcedure(uint32_t windowId, WindowProcedure procedure, void* context);
void UnregisterWindowProcedure(uint32_t windowId);

} // namespace yv::os
