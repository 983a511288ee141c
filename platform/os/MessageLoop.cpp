#include "platform/os/MessageLoop.h"

#include "platform/os/System.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <mutex>
#include <vector>

namespace yv::os {

namespace {

struct MessageLoopProcedure {
    uint32_t windowId;
    WindowProcedure procedure;
    void* context;
};

std::mutex g_messageLoopLock;
std::vector<MessageLoopProcedure> g_messageLoopProcedures;
uint32_t g_messageLoopQuitType = 0;
std::vector<uint32_t> g_messageLoopThreads; // threads inside RunMessageLoop

// The SDL window id an event belongs to; 0 for events of no window.
uint32_t MessageLoopWindowOf(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return event.type >= SDL_USEREVENT ? event.user.windowID : 0;
    }
}

} // namespace

bool InitMessageQueue() {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_messageLoopLock);
    if (g_messageLoopQuitType == 0) {
        const uint32_t type = SDL_RegisterEvents(1);
        if (type == static_cast<uint32_t>(-1)) {
            SDL_QuitSubSystem(SDL_INIT_EVENTS);
            return false;
        }
        g_messageLoopQuitType = type;
    }
    return true;
}

void ShutdownMessageQueue() {
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool PostQuitMessageToThread(uint32_t threadId, int exitCode) {
    uint32_t type;
    {
        std::lock_guard<std::mutex> lock(g_messageLoopLock);
        type = g_messageLoopQuitType;
    }
    if (type == 0 || SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return false;
    }
    SDL_Event event = {};
    event.user.type = type;
    event.user.code = exitCode;
    event.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(threadId));
    return SDL_PushEvent(&event) == 1;
}

int RunMessageLoop() {
    const uintptr_t self = GetCurrentThreadId();
    uint32_t quitType;
    {
        std::lock_guard<std::mutex> lock(g_messageLoopLock);
        quitType = g_messageLoopQuitType;
        g_messageLoopThreads.push_back(static_cast<uint32_t>(self));
    }
    SDL_Event event;
    int result = -1;
    while (SDL_WaitEvent(&event) != 0) {
        if (quitType != 0 && event.type == quitType) {
            if (reinterpret_cast<uintptr_t>(event.user.data1) == self) {
                result = event.user.code;
                break;
            }
            continue;
        }
        DispatchEvent(event);
    }
    {
        std::lock_guard<std::mutex> lock(g_messageLoopLock);
        for (size_t i = 0; i < g_messageLoopThreads.size(); ++i) {
            if (g_messageLoopThreads[i] == self) {
                g_messageLoopThreads.erase(g_messageLoopThreads.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        }
    }
    // SDL keeps data per thread (its error text) that only its own threads free when they end.
    SDL_TLSCleanup();
    return result;
}

bool IsMessageLoopRunning(uint32_t threadId) {
    std::lock_guard<std::mutex> lock(g_messageLoopLock);
    for (uint32_t thread : g_messageLoopThreads) {
        if (thread == threadId) {
            return true;
        }
    }
    return false;
}

void DispatchEvent(const SDL_Event& event) {
    const uint32_t window = MessageLoopWindowOf(event);
    std::vector<MessageLoopProcedure> targets;
    {
        std::lock_guard<std::mutex> lock(g_messageLoopLock);
        for (const MessageLoopProcedure& entry : g_messageLoopProcedures) {
            if (window == 0 || entry.windowId == window) {
                targets.push_back(entry);
            }
        }
    }
    // Called outside the lock: a procedure may register or unregister windows.
    for (const MessageLoopProcedure& entry : targets) {
        entry.procedure(entry.context, event);
    }
}

void RegisterWindowProcedure(uint32_t windowId, WindowProcedure procedure, void* context) {
    std::lock_guard<std::mutex> lock(g_messageLoopLock);
    for (MessageLoopProcedure& entry : g_messageLoopProcedures) {
        if (entry.windowId == windowId) {
            entry = {windowId, procedure, context};
            return;
        }
    }
    g_messageLoopProcedures.push_back({windowId, procedure, context});
}

void UnregisterWindowProcedure(uint32_t windowId) {
    std::lock_guard<std::mutex> lock(g_messageLoopLock);
    for (size_t i = 0; i < g_messageLoopProcedures.size(); ++i) {
        if (g_messageLoopProcedures[i].windowId == windowId) {
            g_messageLoopProcedures.erase(g_messageLoopProcedures.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

} // namespace yv::os
