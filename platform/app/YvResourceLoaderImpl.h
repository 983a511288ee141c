// The one implementation of yv::IYvResourceLoader; minimal until the resource lookups are built.
#pragma once

#include "platform/app/IYvResourceLoader.h"

namespace yv {

class YvResourceLoaderImpl : public IYvResourceLoader {
public:
    void RegisterGameInterface(ResourceLoader::GameInterface* gameInterface) override {
        m_gameInterface = gameInterface;
    }
    ResourceLoader::GameInterface* GetGameInterface() const { return m_gameInterface; }

private:
    ResourceLoader::GameInterface* m_gameInterface = nullptr;
};

} // namespace yv
