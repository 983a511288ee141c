#include "platform/os/Dialogs.h"

#include "testing/ChildProcess.h"
#include "testing/ScopedEnv.h"

#include <gtest/gtest.h>

namespace yv::os {
namespace {

constexpr DialogControl DialogsTestControls[] = {
    {1, DialogControlKind::DefaultButton, "OK", 10, 20, 50, 14},
    {7, DialogControlKind::CheckBox, "Again", 10, 40, 50, 10},
    {-1, DialogControlKind::GroupBox, "", 0, 0, 100, 60},
};
constexpr DialogTemplate DialogsTestTemplate = {42, "Caption", 100, 60, DialogsTestControls, 3};

class OpenedDialogs : public DialogProcedure {
public:
    void OnInit(DialogHost&) override { ++opened; }
    void OnCommand(DialogHost& host, int) override { host.EndDialog(0); }
    void OnTimer(DialogHost& host, int) override { host.EndDialog(0); }
    int opened = 0;
};

TEST(DialogsTest, SystemPresenterRefusesHeadlessDriversInsteadOfBlocking) {
    const int code = ash::testing::RunInChild([] {
        ash::testing::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
        OpenedDialogs procedure;
        const int result = GetDialogPresenter().RunModal(DialogsTestTemplate, procedure);
        return result == -1 && procedure.opened == 0 ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST(DialogsTest, StateKeepsControlsTimersAndTheFirstEndCode) {
    DialogState state(DialogsTestTemplate);
    EXPECT_EQ(state.Caption(), "Caption");
    state.SetControlText(1, "Close");
    state.SetControlText(99, "nobody");
    state.SetControlText(-1, "group boxes without an id are not addressed");
    EXPECT_EQ(state.FindControl(1)->text, "Close");
    EXPECT_EQ(state.Controls()[2].text, "");
    state.SetChecked(7, true);
    EXPECT_TRUE(state.IsChecked(7));
    EXPECT_FALSE(state.IsChecked(1));
    EXPECT_EQ(state.GetControlTop(7), 40);
    EXPECT_EQ(state.GetControlTop(99), -1);

    state.StartTimer(1, 100);
    state.StartTimer(1, 50); // restarting replaces
    state.StartTimer(2, 10);
    ASSERT_EQ(state.Timers().size(), 2u);
    state.KillTimer(1);
    ASSERT_EQ(state.Timers().size(), 1u);
    EXPECT_EQ(state.Timers()[0].id, 2);

    state.EndDialog(4);
    state.EndDialog(5);
    EXPECT_TRUE(state.Ended());
    EXPECT_EQ(state.EndCode(), 4);
}

} // namespace
} // namespace yv::os
