// The one implementation of yv::IYvLocalization; minimal until the text lookups are built.
#pragma once

#include "platform/app/IYvLocalization.h"

namespace yv {

class YvLocalizationImpl : public IYvLocalization {
public:
    void RegisterGameInterface(Localization::GameInterface* gameInterface) override {
        m_gameInterface = gameInterface;
    }
    Localization::GameInterface* GetGameInterface() const { return m_gameInterface; }

private:
    Localization::GameInterface* m_gameInterface = nullptr;
};

} // namespace yv
