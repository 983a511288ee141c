// Recording highlights: the game's highlight definitions, its highlight groups and the default locale.
// Implemented once by yv::YvNvShadowPlayImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetNvShadowPlay.
//
// Main thread only. Apart from Initialize the operations only queue requests for the highlights kit, which
// the per-frame update hands over one at a time; without the kit (it does not exist on this platform) the
// requests stay queued and nothing is recorded.
#pragma once

#include <cstdint>
#include <string>

namespace yv {

class IYvNvShadowPlay {
public:
    virtual ~IYvNvShadowPlay() = default;
    // Stores the default locale (such as "en-US"), registers the platform state "NvShadowPlay" and opens
    // the highlights kit when it is present.
    virtual void Initialize(const char* defaultLocale) = 0;
    virtual std::string GetDefaultLocale() = 0;
    virtual void OpenGroup(const char* groupId) = 0;
    virtual void CloseGroup(const char* groupId, bool destroyHighlights) = 0;
    // Per-frame update (main thread).
    virtual void Update() = 0;
    virtual uint32_t GetHighlightCount() = 0;
};

} // namespace yv
