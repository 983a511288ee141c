// The one implementation of yv::IYvLauncher; minimal until the launcher window is built.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/launcher/IYvLauncher.h"

namespace yv {

class YvLauncherImpl : public IYvLauncher {
public:
    explicit YvLauncherImpl(IYvResourceLoader* resourceLoader) : m_resourceLoader(resourceLoader) {}

    void SetGameInterface(Launcher::GameInterface* gameInterface) override {
        m_gameInterface = gameInterface;
    }
    Launcher::GameInterface* GetGameInterface() const { return m_gameInterface; }

private:
    [[maybe_unused]] IYvResourceLoader* m_resourceLoader;
    Launcher::GameInterface* m_gameInterface = nullptr;
};

} // namespace yv
