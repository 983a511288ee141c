// The fail dialogs: the error dialog (a message with OK) and the assert dialog (break, ignore, ignore
// always, exit). Implemented once by yv::YvFailDialogImpl, reached through yv::GetFailDialog. Callable
// from any thread; each dialog runs modally on the calling thread.
#pragma once

namespace yv {

class IYvFailDialog {
public:
    virtual ~IYvFailDialog() = default;

    // Returns 0 (OK), 1 (cancelled) or 2 (debug). The context is the caller's and passed through.
    virtual int ShowErrorDialog(const char* message, void* context) = 0;
    // ShowErrorDialog with no context.
    virtual int ShowError(const char* message) = 0;
    // Returns 1 (exit), 2 (break), 3 (ignore) or 4 (ignore always).
    virtual int ShowAssert(const char* text) = 0;
};

} // namespace yv
