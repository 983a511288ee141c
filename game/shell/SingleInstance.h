// The single-instance check of the process entry. The running game holds an exclusive lock on
// "ZYNMUTEX-<uid>.lock" in the runtime folder ($XDG_RUNTIME_DIR, else /tmp); the lock ends with the
// process, so a stale file is harmless. Once its game window exists the running game also listens on an
// abstract local socket named after the window class, the user and the lock folder; a second start that
// cannot take the lock connects there and sends "raise", and the running game brings its window to the
// front on its next frame (PollRaiseRequests).
//
// Main thread only; one object per process. The lock and the socket are closed by the destructor.
#pragma once

#include <string>

class SingleInstance {
public:
    static constexpr const char* LockName = "ZYNMUTEX";
    static constexpr const char* WindowClassName = "ZYNYvApp";

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock; false when another process holds it or the lock file cannot be opened.
    bool Acquire();
    bool IsHeld() const { return m_lockFd >= 0; }
    // Asks the running game to bring its window to the front; true when a running game with a window
    // took the request.
    static bool FindRunningGameWindow();
    // Starts listening for requests of later starts (after the game window exists).
    bool Listen();
    // Answers the requests that arrived; true when at least one asked to raise the window.
    bool PollRaiseRequests();
    void Release();

    static std::string GetLockPath();
    static std::string GetSocketName();

private:
    int m_lockFd = -1;
    int m_listenFd = -1;
};
