// The fail dialogs: the error dialog (a message with OK) and the assert dialog (break, ignore, ignore
// always, exit), both answerable from the keyboard and from a game pad. Implemented once by
// yv::YvFailDialogImpl, reached through yv::GetFailDialog. Callable from any thread; each dialog runs
// modally on the calling thread. A second assert while the assert dialog is open answers "ignore" (3)
// at once. A dialog that cannot be shown answers 2 when a debugger is attached, otherwise 1; whether the
// last dialog of the calling thread was shown tells that answer from a person's.
#pragma once

#include "platform/app/YvAllocator.h"
#include "platform/crash/IYvCallstack.h"

namespace yv {

class IYvFailDialog {
public:
    virtual ~IYvFailDialog() = default;

    // Returns 0 (OK), 1 (cancelled) or 2 (debug). The context is the caller's and passed through; the
    // frames are accepted but not shown.
    virtual int ShowErrorDialog(const char* message, void* context, const Vector<CallstackFrame>& frames) = 0;
    // ShowErrorDialog with no context and no frames.
    virtual int ShowError(const char* message) = 0;
    // Returns 1 (exit), 2 (break), 3 (ignore) or 4 (ignore always).
    virtual int ShowAssert(const char* text) = 0;
    // Whether the last ShowErrorDialog or ShowAssert of the calling thread put a dialog in front of a
    // person (false when it could not be created: no display, or the presenter failed). An assert answered
    // at once because another was open counts as not shown. True before the thread's first dialog.
    virtual bool WasLastDialogShown() const = 0;
};

} // namespace yv
