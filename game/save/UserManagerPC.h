// UserManagerPC: the PC user manager as far as the main loop uses it so far: the id of the one notice it
// has shown (-1 when none) and its per-frame update, which hands that notice to the installed per-frame
// notice handler (the main loop's DismissUserNotice: dismissed while the notification display still
// queues or shows it). Sign-in, sign-out and the store state come with the user manager's own users.
//
// One process-wide manager (Get), created on first use. Main thread only.
#pragma once

#include <cstdint>

class UserManagerPC {
public:
    static UserManagerPC& Get();

    // Runs the per-frame notice handler when one is installed.
    void Update();

    // The notice the manager showed; the notice handler resets it to -1 when it dismisses it.
    int32_t noticeId = -1;

    using NoticeHandler = void (*)();
    static void SetNoticeHandler(NoticeHandler handler);

private:
    UserManagerPC() = default;
};
