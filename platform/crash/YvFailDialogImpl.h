// The one implementation of yv::IYvFailDialog.
//
// Headless until the dialog windows exist: no dialog can be shown, so each request is logged under the
// tag "FailDialog" and answered as a dialog that failed to open is answered: "break" (2) when a debugger
// is attached, otherwise "exit" (1) for the assert dialog and "cancelled" (1) for the error dialog.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/crash/IYvFailDialog.h"

namespace yv {

class YvFailDialogImpl : public IYvFailDialog {
public:
    explicit YvFailDialogImpl(IYvResourceLoader* resourceLoader) : m_resourceLoader(resourceLoader) {}

    int ShowErrorDialog(const char* message, void* context) override;
    int ShowError(const char* message) override;
    int ShowAssert(const char* text) override;

private:
    [[maybe_unused]] IYvResourceLoader* m_resourceLoader;
    bool m_assertShowing = false;
};

} // namespace yv
