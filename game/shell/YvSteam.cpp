#include "game/shell/YvSteam.h"

#include "platform/app/YvComponents.h"
#include "platform/app/YvText.h"
#include "platform/log/IYvLog.h"

void YvSteam::DisplayMessage(const wchar_t* text) {
    if (text == nullptr) {
        return;
    }
    const yv::String utf8 = yv::WideToUtf8(text);
    const std::string message(utf8.c_str());
    if (m_display) {
        m_display(message);
    } else if (yv::IYvLog* log = yv::GetLog()) {
        log->Log("Steam", "%s", message.c_str());
    }
}

void RegisterYvSteam(YvSteam* steam) {
    if (yv::IYvSteam* service = yv::GetSteam()) {
        service->SetGameInterface(steam);
    }
}
