#include "game/shell/PCGameShell.h"

#include "platform/app/YvComponents.h"
#include "platform/crash/IYvFailDialog.h"

namespace qel {

int PCGameShell::ShowFailDialog(const char* message, int code) {
    yv::IYvFailDialog* dialog = yv::GetFailDialog();
    const int answer = code > 9 ? dialog->ShowError(message) : dialog->ShowAssert(message);
    switch (answer) {
    case 0:
    case 3:
        return 1;
    case 2:
        return 0;
    case 4:
        return 2;
    default:
        return 3;
    }
}

} // namespace qel
