// The game's side of the application object: what the platform layer tells the game and asks of it.
// Implemented by the game, handed to the application object's start-up and not owned by it. Window
// messages arrive on the message thread, display settings on the main thread; the rest on the main thread.
#pragma once

#include <cstdint>

namespace yv {

struct DisplaySettings;

class IYvRenderer {
public:
    virtual ~IYvRenderer() = default;

    // True makes start-up treat this run as the first one.
    virtual bool ForceFirstRun() = 0;
    // Every message of the game window, before the window handles it.
    virtual void OnWindowMessage(void* window, uint32_t message, uint64_t wparam, int64_t lparam) = 0;
    virtual void OnActivate(bool active) = 0;
    // The answer to a close request: 1 quits, 2 drops the request, anything else keeps it pending.
    virtual int32_t GetCloseState() = 0;
    virtual void OnCloseRequested(uint64_t a, uint64_t b, uint64_t c) = 0;
    // The display settings just applied (the new current record).
    virtual void OnDisplaySettingsApplied(const DisplaySettings& settings) = 0;
    // The address of the Direct3D 11 device, or of null under Direct3D 12.
    virtual void Initialize(void* const* device) = 0;
    virtual void GetFirstRunDisplaySettings(DisplaySettings& out) = 0;
    virtual void OnShutdown() = 0;
    // Whether the game supports a feature the graphics drivers ask about (kind 0 after creating a device,
    // kind 2 before using several GPU nodes); a renderer that does not answer supports none.
    virtual bool IsFeatureSupported(int32_t kind) {
        (void)kind;
        return false;
    }
};

} // namespace yv
