#include "platform/crash/YvFailDialogImpl.h"

#include "platform/app/YvComponents.h"
#include "platform/log/IYvLog.h"
#include "platform/os/System.h"

namespace yv {

namespace {

// Why no dialog opens in this build; logged as the system text of the failure.
constexpr const char* NoPresenterText = "No dialog can be shown in this build.";

int AnswerForUnshownDialog() {
    return os::IsDebuggerPresent() ? 2 : 1;
}

} // namespace

int YvFailDialogImpl::ShowErrorDialog(const char*, void*) {
    GetLog()->Log("FailDialog", "Failed to create fail dialog: \"%s\" (0x%08x)", NoPresenterText, 0u);
    return AnswerForUnshownDialog();
}

int YvFailDialogImpl::ShowError(const char* message) {
    return ShowErrorDialog(message, nullptr);
}

int YvFailDialogImpl::ShowAssert(const char* text) {
    GetLog()->Log("FailDialog", "Assert: \"%s\"", text);
    if (m_assertShowing) {
        return 3;
    }
    m_assertShowing = true;
    GetLog()->Log("FailDialog", "Failed to create assert dialog: \"%s\" (0x%08x)", NoPresenterText, 0u);
    const int result = AnswerForUnshownDialog();
    m_assertShowing = false;
    return result;
}

} // namespace yv
