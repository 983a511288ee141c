// The one implementation of yv::IYvGameState; minimal until the features that use it are built.
#pragma once

#include "platform/app/IYvGameState.h"
#include "platform/app/IYvResourceLoader.h"

namespace yv {

class YvGameStateImpl : public IYvGameState {
public:
    explicit YvGameStateImpl(IYvResourceLoader* resourceLoader) : m_resourceLoader(resourceLoader) {}

private:
    [[maybe_unused]] IYvResourceLoader* m_resourceLoader;
};

} // namespace yv
