#include "platform/os/Dialogs.h"

#include "platform/os/SdlDialogPresenter.h"
#include "testing/ChildProcess.h"
#include "testing/ScopedEnv.h"

#include <SDL2/SDL.h>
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

TEST(DialogsTest, SystemInputReadsTheFirstGamePad) {
    const int code = ash::testing::RunInChild([] {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        uint16_t buttons = 0;
        if (SystemDialogInput().ReadPad(buttons)) {
            return 1; // no controller subsystem: no pad
        }
        if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
            return 2;
        }
        if (SystemDialogInput().ReadPad(buttons)) {
            return 3; // no pad connected
        }
        SDL_VirtualJoystickDesc pad = {};
        pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        pad.naxes = SDL_CONTROLLER_AXIS_MAX;
        pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        pad.vendor_id = 0x045e;
        pad.product_id = 0x028e;
        const int index = SDL_JoystickAttachVirtualEx(&pad);
        SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (joystick == nullptr) {
            return 4;
        }
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_Y, 1);
        if (!SystemDialogInput().ReadPad(buttons) || buttons != (PadButtonA | PadButtonY)) {
            return 5;
        }
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
        const bool released = SystemDialogInput().ReadPad(buttons) && buttons == PadButtonY;
        SDL_JoystickClose(joystick);
        SDL_Quit();
        return released ? 0 : 6;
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
