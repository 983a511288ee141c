// The one implementation of yv::IYvGameWindow; minimal until the features that use it are built.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/window/IYvGameWindow.h"

namespace yv {

class YvGameWindowImpl : public IYvGameWindow {
public:
    explicit YvGameWindowImpl(IYvResourceLoader* resourceLoader) : m_resourceLoader(resourceLoader) {}

    // The window itself is not built yet: the message thread runs as after a failed creation.
    // Until it is built there is no window to place, show or notify; only the visible state is kept.
    void CreateGameWindow(const GameWindowStart&) override {}
    bool ApplySettingsChange(const DisplaySettings&, const DisplaySettings&) override { return true; }
    void UpdateState(const DisplaySettings&, bool visible) override { m_visible = visible; }
    bool IsVisible() const override { return m_visible; }
    void PostFocusUpdate() override {}

private:
    [[maybe_unused]] IYvResourceLoader* m_resourceLoader;
    bool m_visible = true;
};

} // namespace yv
