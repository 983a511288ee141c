#include "game/save/UserManagerPC.h"

namespace {

UserManagerPC::NoticeHandler s_userNoticeHandler = nullptr;

} // namespace

UserManagerPC& UserManagerPC::Get() {
    static UserManagerPC manager;
    return manager;
}

void UserManagerPC::Update() {
    if (s_userNoticeHandler != nullptr) {
        s_userNoticeHandler();
    }
}

void UserManagerPC::SetNoticeHandler(NoticeHandler handler) {
    s_userNoticeHandler = handler;
}
