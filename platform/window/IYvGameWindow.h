// The game window and its message handling.
// Implemented once by yv::YvGameWindowImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetGameWindow. The window is created on the
// message thread, which also receives its messages and queues them; the main thread handles the queue once
// per frame (ProcessMessages). ApplySettingsChange and UpdateState run on the thread that applies display
// settings while the main thread waits; window operations asked from other threads are run on the message
// thread.
#pragma once

#include <cstdint>

namespace yv {

struct DisplaySettings;

namespace os {
class Event;
}

// Creation flags of the game window.
constexpr uint64_t GameWindowToolWindow = 1; // a borderless tool window at the user's window size
constexpr uint64_t GameWindowVisible = 2;    // shown at creation (else shown minimised)

// The window's private messages.
constexpr uint32_t GameWindowFocusUpdate = 0x500;
constexpr uint32_t GameWindowRepaint = 0x501;
constexpr uint32_t GameWindowStereoNotice = 0x502;
constexpr uint32_t GameWindowChromaNotice = 0xA000;
constexpr uint32_t GameWindowOptionsCommand = 0xE000;

// What the message thread starts with: the event it sets once the window exists or failed (manual
// reset, owned by the starter), the parent window (null for none) and the creation flags.
struct GameWindowStart {
    os::Event* windowCreated = nullptr;
    void* parent = nullptr;
    uint64_t flags = 0;
};

class IYvGameWindow {
public:
    virtual ~IYvGameWindow() = default;

    // Null until the window exists.
    virtual void* GetHandle() const = 0;
    virtual void* GetParentWindow() const = 0;
    virtual bool IsQuitRequested() const = 0;
    virtual void SetQuitRequested(bool quit) = 0;
    // Runs on the message thread, which then pumps the window's messages; the start record's event is
    // set by the caller, not here. A failure is logged and leaves the service without a window.
    virtual void CreateGameWindow(const GameWindowStart& start) = 0;
    // Main thread, once per frame: handles the queued messages; false once quit is requested.
    virtual bool ProcessMessages(float seconds) = 0;
    virtual bool HasPendingWork() = 0;
    virtual void SetCreationFlags(uint64_t flags) = 0;
    // Render side of a display-settings change: places the window for the new settings; true.
    virtual bool ApplySettingsChange(const DisplaySettings& oldSettings,
                                     const DisplaySettings& newSettings) = 0;
    // Shows, hides and places the window for the settings.
    virtual void UpdateState(const DisplaySettings& settings, bool visible) = 0;
    virtual bool HasFocus() const = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetTitle(const char* title) = 0;
    virtual void InvalidateRects() = 0;
    // Asks the game-state service to re-evaluate cursor and focus (on the message thread).
    virtual void PostFocusUpdate() = 0;
    // The index of the monitor that holds the window; 0xFFFFFFFF when none.
    virtual uint32_t GetMonitorIndex() const = 0;
    // Minimises the window (a fail dialog makes room for itself); nothing without a window.
    virtual void Minimize() = 0;
    // Brings the window to the foreground and flashes it once; nothing without a window.
    virtual void BringToFront() = 0;
};

} // namespace yv
