// The game window and its message handling.
// Implemented once by yv::YvGameWindowImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetGameWindow. The operations come with the
// features that use them.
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

    // Runs on the message thread, which then pumps the window's messages; the start record's event is
    // set by the caller, not here. A failure is logged and leaves the service without a window.
    virtual void CreateGameWindow(const GameWindowStart& start) = 0;
    // Render side of a display-settings change: places the window for the new settings; true.
    virtual bool ApplySettingsChange(const DisplaySettings& oldSettings,
                                     const DisplaySettings& newSettings) = 0;
    // Shows, hides and places the window for the settings.
    virtual void UpdateState(const DisplaySettings& settings, bool visible) = 0;
    virtual bool IsVisible() const = 0;
    // Asks the main thread's game-state service to re-evaluate cursor and focus.
    virtual void PostFocusUpdate() = 0;
};

} // namespace yv
