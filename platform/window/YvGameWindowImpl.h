// The one implementation of yv::IYvGameWindow; minimal until the features that use it are built.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/window/IYvGameWindow.h"

namespace yv {

class YvGameWindowImpl : public IYvGameWindow {
public:
    explicit YvGameWindowImpl(IYvResourceLoader* resourceLoader) : m_resourceLoader(resourceLoader) {}

private:
    [[maybe_unused]] IYvResourceLoader* m_resourceLoader;
};

} // namespace yv
