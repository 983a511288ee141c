// Keyboard lighting schemes (reported as not present here).
// Implemented once by yv::YvRazerChromaImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetRazerChroma. Schemes are started and
// stopped by name from the main thread (the platform state stack). Without the lighting kit the service
// reports itself not enabled and starting or stopping a scheme has no effect; neither ever fails.
#pragma once

#include <cstdint>

namespace yv {

class IYvRazerChroma {
public:
    virtual ~IYvRazerChroma() = default;

    // Whether the lighting kit is present and running.
    virtual bool IsEnabled() const = 0;
    // Starts and stops the lighting scheme of that name; unknown names are ignored.
    virtual void StartScheme(const char* name) = 0;
    virtual void StopScheme(const char* name) = 0;
    // The kit's window notice (the game window's message 0xA000), on the message thread.
    virtual void HandleNotification(void* window, uint32_t message, uint64_t wparam, int64_t lparam) = 0;
    // Per-frame update (main thread).
    virtual void Update(float seconds) = 0;
};

} // namespace yv
