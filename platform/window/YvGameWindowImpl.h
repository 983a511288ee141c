// The one implementation of yv::IYvGameWindow; minimal until the features that use it are built.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/window/IYvGameWindow.h"

namespace yv {

class YvGameWindowImpl : public IYvGameWindow {
public:
    explicit YvGameWindowImpl(IYvResourceLoader* resourceLoader) : m_resourceLoader(resourceLoader) {}

    // The window itself is not built yet: the message thread runs as after a failed creation.
    void CreateGameWindow(const GameWindowStart&) override {}

private:
    [[maybe_unused]] IYvResourceLoader* m_resourceLoader;
};

} // namespace yv
