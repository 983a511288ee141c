// The one implementation of yv::IYvNvShadowPlay. The highlights kit's library does not exist on this
// platform, so its handle is never created: Initialize logs the kit's load failure, requests stay queued
// and the highlight count stays 0.
#pragma once

#include "platform/graphics/IYvNvShadowPlay.h"

#include <deque>
#include <string>

namespace yv {

// A queued request for the highlights kit.
struct NvShadowPlayRequest {
    enum Kind : int32_t {
        RequestPermissions = 0,
        ConfigureHighlights = 1,
        OpenGroup = 2,
        CloseGroup = 3,
        SetVideoHighlight = 4,
        GetNumberOfHighlights = 5,
        OpenSummary = 6,
    };
    int32_t kind = RequestPermissions;
    int32_t attempts = 0;
    std::string text;
    bool inFlight = false;
    bool destroyHighlights = false;
};

// The name of a result code of the highlights kit, for the log ("Unknown code" for others).
const char* NvShadowPlayResultName(int32_t code);

class YvNvShadowPlayImpl : public IYvNvShadowPlay {
public:
    void Initialize(const char* defaultLocale) override;
    std::string GetDefaultLocale() override { return m_defaultLocale; }
    void OpenGroup(const char* groupId) override;
    void CloseGroup(const char* groupId, bool destroyHighlights) override;
    void Update() override;
    uint32_t GetHighlightCount() override { return m_highlightCount; }

    const std::deque<NvShadowPlayRequest>& GetQueue() const { return m_queue; }

private:
    std::deque<NvShadowPlayRequest> m_queue;
    uint32_t m_highlightCount = 0;
    std::string m_defaultLocale;
};

} // namespace yv
