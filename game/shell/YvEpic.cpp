#include "game/shell/YvEpic.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"
#include "platform/os/MessageBox.h"

bool YvEpic::CheckStartupStatus(yv::EpicStartupStatus status) {
    if (status != yv::EpicStartupStatus::Failed) {
        return true;
    }
    const yv::IYvApp* app = yv::GetApp();
    const char* caption = app != nullptr ? app->GetProductName() : "";
    yv::os::ShowMessageBox(nullptr, "Failed to initialize Epic.", caption, yv::os::MessageBoxIcon::Error,
                           yv::os::MessageBoxButtons::Ok);
    return false;
}

void RegisterYvEpic(YvEpic* epic) {
    if (yv::IYvEpic* service = yv::GetEpic()) {
        service->SetGameInterface(epic);
    }
}
