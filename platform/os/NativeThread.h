// A plain operating-system thread with a chosen stack size, for the porting layer's own threads (the
// internal render thread, the message thread). Start, Wait and Join are called by the owning thread only;
// the thread's function runs once. A thread that has not ended when the owner lets go of it (a timed-out
// Wait followed by Close or destruction) is detached, never killed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace yv::os {

class NativeThread {
public:
    using Function = uint32_t (*)(void* argument);

    NativeThread() = default;
    ~NativeThread() { Close(); }
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    // Starts function(argument) on a new thread with at least stackSize bytes of stack. Returns once the
    // thread runs and its id is known; false when the thread could not be created or one was started.
    bool Start(Function function, void* argument, size_t stackSize);
    // Asks for the highest scheduling priority; best effort (raising a priority needs privileges here).
    void SetTimeCriticalPriority();
    // True when the thread's function has returned within the time (milliseconds; os::WaitForever).
    bool Wait(uint32_t milliseconds);
    // Joins an ended thread, detaches a running one; the record can then be started again.
    void Close();

    bool IsStarted() const { return m_state != nullptr; }
    // The kernel id of the thread (0 before Start).
    uint32_t GetId() const;
    uint32_t GetExitCode() const;

    // Names the calling thread for debuggers and tools (cut to the 15 characters the system keeps).
    static void SetCurrentName(const char* name);

private:
    struct State;
    static void* Entry(void* state);

    std::shared_ptr<State> m_state;
    unsigned long m_handle = 0;
};

} // namespace yv::os
