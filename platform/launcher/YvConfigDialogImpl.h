// The one implementation of yv::IYvConfigDialog; minimal until the features that use it are built.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/launcher/IYvConfigDialog.h"

namespace yv {

class YvConfigDialogImpl : public IYvConfigDialog {
public:
    explicit YvConfigDialogImpl(IYvResourceLoader* resourceLoader) : m_resourceLoader(resourceLoader) {}

private:
    [[maybe_unused]] IYvResourceLoader* m_resourceLoader;
};

} // namespace yv
