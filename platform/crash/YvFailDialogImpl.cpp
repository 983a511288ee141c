#include "platform/crash/YvFailDialogImpl.h"

#include "platform/app/IYvApp.h"
#include "platform/app/IYvGameState.h"
#include "platform/app/YvComponents.h"
#include "platform/app/YvText.h"
#include "platform/graphics/IYvDXGI.h"
#include "platform/input/IYvInput.h"
#include "platform/launcher/IYvLauncher.h"
#include "platform/log/IYvLog.h"
#include "platform/os/System.h"
#include "platform/window/IYvGameWindow.h"

#include <SDL2/SDL_video.h>
#include <cerrno>

namespace yv {

namespace {

// Control ids of the two dialogs.
constexpr int AssertBreakButton = 1;
constexpr int AssertIgnoreButton = 2;
constexpr int AssertExitButton = 2081;
constexpr int AssertNeverAgainCheck = 2080;
constexpr int AssertMessageLink = 2000;
constexpr int ErrorOkButton = 1;
constexpr int ErrorDebugButton = 2073;
constexpr int ErrorMinidumpButton = 2074;
constexpr int ErrorExtendedToggle = 2068;
constexpr int ErrorMessageText = 2070;
constexpr int ErrorCallstackGroup = 2071;
constexpr int ErrorDetailsEdit = 2069;
constexpr int DialogIcon = 2072;

constexpr os::DialogControl AssertControls[] = {
    {AssertNeverAgainCheck, os::DialogControlKind::CheckBox, "Do not assert on this condition again.", 7, 90,
     135, 10},
    {AssertBreakButton, os::DialogControlKind::DefaultButton, "Break", 7, 101, 73, 14},
    {AssertIgnoreButton, os::DialogControlKind::Button, "Ignore", 89, 101, 72, 14},
    {AssertExitButton, os::DialogControlKind::Button, "Exit", 328, 101, 78, 14},
    {AssertMessageLink, os::DialogControlKind::Link, "", 38, 10, 448, 79},
    {DialogIcon, os::DialogControlKind::Icon, "", 7, 9, 21, 20},
};

constexpr os::DialogControl ErrorControls[] = {
    {ErrorOkButton, os::DialogControlKind::DefaultButton, "OK", 16, 124, 50, 15},
    {ErrorDebugButton, os::DialogControlKind::Button, "Debug", 72, 124, 34, 15},
    {ErrorMinidumpButton, os::DialogControlKind::Button, "Write Minidump", 114, 124, 58, 15},
    {ErrorExtendedToggle, os::DialogControlKind::Button, "", 182, 124, 110, 15},
    {ErrorMessageText, os::DialogControlKind::Text, "", 40, 17, 282, 88},
    {-1, os::DialogControlKind::GroupBox, "", 7, 7, 355, 112},
    {ErrorCallstackGroup, os::DialogControlKind::GroupBox, "", 7, 149, 355, 90},
    {ErrorDetailsEdit, os::DialogControlKind::Edit, "", 7, 158, 345, 77},
    {DialogIcon, os::DialogControlKind::Icon, "", 12, 12, 20, 20},
};

constexpr os::DialogTemplate AssertDialogTemplate = {YvFailDialogImpl::AssertDialogId,
                                                     "Assertion Failed!",
                                                     493,
                                                     122,
                                                     AssertControls,
                                                     sizeof(AssertControls) / sizeof(AssertControls[0])};
constexpr os::DialogTemplate ErrorDialogTemplate = {YvFailDialogImpl::ErrorDialogId,
                                                    "",
                                                    367,
                                                    246,
                                                    ErrorControls,
                                                    sizeof(ErrorControls) / sizeof(ErrorControls[0])};

// The dialog buttons: a key (or none) and a button of pad 0.
struct DialogButton {
    bool hasKey;
    os::DialogKey key;
    uint16_t padButton;
};
constexpr DialogButton DialogButtons[YvFailDialogImpl::ButtonCount] = {
    {false, os::DialogKey::Delete, os::PadButtonA}, {true, os::DialogKey::Delete, os::PadButtonB},
    {true, os::DialogKey::Pause, os::PadButtonX},   {true, os::DialogKey::F8, os::PadButtonA},
    {true, os::DialogKey::F6, os::PadButtonY},
};

// The input service as the assert dialog asks it: one update per timer tick, pad buttons of device 0.
class InputServiceFailDialogInput : public FailDialogPlatformInput {
public:
    void Update() override {
        if (IYvInput* input = GetInput()) {
            input->Update(static_cast<float>(YvFailDialogImpl::TimerMilliseconds) / 1000.0f, true);
        }
    }
    bool WasPadButtonPressed(uint16_t button) override {
        IYvInput* input = GetInput();
        const uint32_t id = FailDialogInputButtonId(button);
        return input != nullptr && id != 0 && (input->GetButtonState(id, 0) & InputButtonPressed) != 0;
    }

private:
    static uint32_t FailDialogInputButtonId(uint16_t button) {
        switch (button) {
        case os::PadButtonA:
            return InputButtonPadA;
        case os::PadButtonB:
            return InputButtonPadB;
        case os::PadButtonX:
            return InputButtonPadX;
        case os::PadButtonY:
            return InputButtonPadY;
        default:
            return 0;
        }
    }
};

InputServiceFailDialogInput g_inputServiceFailDialogInput;

// No display to show a dialog on.
constexpr uint32_t DialogUnavailableError = ENODEV;

// Whether the calling thread's last dialog reached a person (per thread: dialogs run on the reporting
// thread, and several threads may report at once).
thread_local bool t_lastDialogShown = true;

int AnswerForUnshownDialog() {
    return os::IsDebuggerPresent() ? 2 : 1;
}

const char* FailDialogProductName() {
    const IYvApp* app = GetApp();
    return app != nullptr ? app->GetProductName() : "";
}

void LogFailDialog(const char* format, const char* text) {
    if (IYvLog* log = GetLog()) {
        log->Log("FailDialog", format, text);
    }
}

} // namespace

// What both dialog procedures share: the component's buttons and the close step.
class FailDialogProcedureBase : public os::DialogProcedure {
public:
    explicit FailDialogProcedureBase(YvFailDialogImpl& owner) : m_owner(owner) {}

protected:
    void Close(os::DialogHost& host, int code) {
        host.KillTimer(YvFailDialogImpl::TimerId);
        host.EndDialog(code);
    }
    void Prepare() { m_owner.PrepareButtons(); }
    void Poll() { m_owner.PollButtons(); }
    bool Pressed(int entry) const { return m_owner.WasPressed(entry); }
    void UpdatePlatformInput() { m_owner.UpdatePlatformInput(); }
    bool PlatformPadPressed(uint16_t button) { return m_owner.PlatformPadPressed(button); }

    YvFailDialogImpl& m_owner;
};

namespace {

class AssertDialogProcedure : public FailDialogProcedureBase {
public:
    AssertDialogProcedure(YvFailDialogImpl& owner, const char* text, PictureHandle icon)
        : FailDialogProcedureBase(owner), m_text(text), m_icon(icon) {}

    void OnInit(os::DialogHost& host) override {
        host.SetCaption(FailDialogProductName());
        host.SetControlIcon(DialogIcon, m_icon);
        host.SetControlText(AssertMessageLink, m_text);
        Prepare();
        host.SetFocus(AssertNeverAgainCheck);
        host.StartTimer(YvFailDialogImpl::TimerId, YvFailDialogImpl::TimerMilliseconds);
    }

    void OnCommand(os::DialogHost& host, int id) override {
        if (id == AssertBreakButton) {
            Close(host, 2);
        } else if (id == AssertIgnoreButton) {
            Close(host, host.IsChecked(AssertNeverAgainCheck) ? 4 : 3);
        } else if (id == AssertExitButton) {
            Close(host, 1);
        }
    }

    void OnTimer(os::DialogHost& host, int) override {
        if (Pressed(3)) {
            return Close(host, 3);
        }
        if (Pressed(1)) {
            return Close(host, 1);
        }
        if (Pressed(4)) {
            return Close(host, 4);
        }
        if (Pressed(2)) {
            return Close(host, 2);
        }
        UpdatePlatformInput();
        const struct {
            uint16_t button;
            int code;
        } platformButtons[] = {
            {os::PadButtonY, 4}, {os::PadButtonA, 3}, {os::PadButtonX, 2}, {os::PadButtonB, 1}};
        for (const auto& b : platformButtons) {
            if (PlatformPadPressed(b.button)) {
                return Close(host, b.code);
            }
        }
        Poll();
    }

private:
    const char* m_text;
    PictureHandle m_icon;
};

class ErrorDialogProcedure : public FailDialogProcedureBase {
public:
    ErrorDialogProcedure(YvFailDialogImpl& owner, const char* message, PictureHandle icon,
                         bool& extendedShown, int& width, int& collapsedHeight, int& fullHeight)
        : FailDialogProcedureBase(owner), m_message(message), m_icon(icon), m_extendedShown(extendedShown),
          m_width(width), m_collapsedHeight(collapsedHeight), m_fullHeight(fullHeight) {}

    void OnInit(os::DialogHost& host) override {
        host.SetCaption(FailDialogProductName());
        host.SetControlIcon(DialogIcon, m_icon);
        m_width = host.GetWidth();
        m_fullHeight = host.GetHeight();
        m_collapsedHeight = host.GetControlTop(ErrorCallstackGroup);
        host.ShowControl(ErrorDebugButton, false);
        host.ShowControl(ErrorMinidumpButton, false);
        host.ShowControl(ErrorExtendedToggle, false);
        host.SetControlText(ErrorCallstackGroup, "Callstack");
        host.SetControlText(ErrorMessageText, m_message);
        host.SetControlText(ErrorDetailsEdit, "");
        m_extendedShown = false;
        host.SetHeight(m_collapsedHeight);
        host.SetControlText(ErrorExtendedToggle, "Show extended info");
        Prepare();
        host.StartTimer(YvFailDialogImpl::TimerId, YvFailDialogImpl::TimerMilliseconds);
    }

    void OnCommand(os::DialogHost& host, int id) override {
        if (id == ErrorOkButton) {
            Close(host, 0);
        } else if (id == os::DialogCommandCancel) {
            Close(host, 1);
        } else if (id == ErrorDebugButton) {
            Close(host, 2);
        } else if (id == ErrorExtendedToggle) {
            m_extendedShown = !m_extendedShown;
            host.SetHeight(m_extendedShown ? m_fullHeight : m_collapsedHeight);
            host.SetControlText(ErrorExtendedToggle,
                                m_extendedShown ? "Hide extended info" : "Show extended info");
        }
    }

    void OnTimer(os::DialogHost& host, int) override {
        if (Pressed(0)) {
            return Close(host, 0);
        }
        if (Pressed(1)) {
            return Close(host, 1);
        }
        Poll();
    }

private:
    const char* m_message;
    PictureHandle m_icon;
    bool& m_extendedShown;
    int& m_width;
    int& m_collapsedHeight;
    int& m_fullHeight;
};

} // namespace

uint8_t YvFailDialogImpl::NextButtonState(bool down, uint8_t previous) {
    const bool wasDown = (previous & StateDown) != 0;
    if (down) {
        return wasDown ? StateDown : StateDown | StatePressed;
    }
    return wasDown ? StateUp | StateReleased : StateUp;
}

const os::DialogTemplate& YvFailDialogImpl::AssertTemplate() {
    return AssertDialogTemplate;
}

const os::DialogTemplate& YvFailDialogImpl::ErrorTemplate() {
    return ErrorDialogTemplate;
}

void YvFailDialogImpl::PollButtons() {
    os::DialogInput& input = os::GetDialogInput();
    uint16_t pad = 0;
    const bool padConnected = input.ReadPad(pad);
    for (int entry = 0; entry < ButtonCount; ++entry) {
        const DialogButton& button = DialogButtons[entry];
        const bool keyDown = button.hasKey && input.IsKeyDown(button.key);
        const bool padDown = padConnected && (pad & button.padButton) != 0;
        m_keyStates[entry] = NextButtonState(keyDown, m_keyStates[entry]);
        m_padStates[entry] = NextButtonState(padDown, m_padStates[entry]);
    }
}

void YvFailDialogImpl::PrepareButtons() {
    PollButtons();
    for (int entry = 0; entry < ButtonCount; ++entry) {
        m_keyStates[entry] &= static_cast<uint8_t>(~(StatePressed | StateReleased));
        m_padStates[entry] &= static_cast<uint8_t>(~(StatePressed | StateReleased));
    }
}

bool YvFailDialogImpl::WasPressed(int entry) const {
    return ((m_keyStates[entry] | m_padStates[entry]) & StatePressed) != 0;
}

FailDialogPlatformInput& YvFailDialogImpl::PlatformInput() {
    return m_platformInput != nullptr ? *m_platformInput : g_inputServiceFailDialogInput;
}

void YvFailDialogImpl::UpdatePlatformInput() {
    PlatformInput().Update();
}

bool YvFailDialogImpl::PlatformPadPressed(uint16_t button) {
    return PlatformInput().WasPadButtonPressed(button);
}

PictureHandle YvFailDialogImpl::LoadDialogIcon(const char* name) {
    return m_resourceLoader != nullptr ? m_resourceLoader->LoadIcon(name) : nullptr;
}

void YvFailDialogImpl::PushNative() {
    IYvGameState* gameState = GetGameState();
    if (gameState != nullptr && gameState->HasState("Native")) {
        gameState->PushState("Native");
    }
}

void YvFailDialogImpl::RaiseParentWindow() {
    // The parent is the game window, or the launcher's while there is no game window.
    IYvGameWindow* window = GetGameWindow();
    if (window != nullptr && window->GetHandle() != nullptr) {
        window->BringToFront();
        return;
    }
    IYvLauncher* launcher = GetLauncher();
    if (auto* launcherWindow =
            launcher != nullptr ? static_cast<SDL_Window*>(launcher->GetLauncherWindow()) : nullptr) {
        SDL_RaiseWindow(launcherWindow);
        SDL_FlashWindow(launcherWindow, SDL_FLASH_BRIEFLY);
    }
}

void YvFailDialogImpl::PopNative() {
    IYvGameState* gameState = GetGameState();
    if (gameState != nullptr && gameState->HasState("Native")) {
        gameState->PopState("Native", false);
    }
}

int YvFailDialogImpl::ShowAssert(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    LogFailDialog("Assert: \"%s\"", text);
    if (m_assertShowing.exchange(true)) {
        t_lastDialogShown = false;
        return 3;
    }
    PushNative();
    RaiseParentWindow();
    const PictureHandle icon = LoadDialogIcon("Dialog_Assert_Icon");
    AssertDialogProcedure procedure(*this, text, icon);
    int result = os::GetDialogPresenter().RunModal(AssertDialogTemplate, procedure);
    os::DestroyPicture(icon);
    t_lastDialogShown = result != -1;
    if (result == -1) {
        if (IYvLog* log = GetLog()) {
            log->Log("FailDialog", "Failed to create assert dialog: \"%s\" (0x%08x)",
                     GetSystemErrorText(DialogUnavailableError).c_str(), DialogUnavailableError);
        }
        result = AnswerForUnshownDialog();
    }
    PopNative();
    m_assertShowing = false;
    return result;
}

int YvFailDialogImpl::ShowErrorDialog(const char* message, void*, const Vector<CallstackFrame>&) {
    if (message == nullptr) {
        message = "";
    }
    m_errorShowing = true;
    // A swap chain in exclusive fullscreen would hide the dialog.
    if (IYvDXGI* dxgi = GetDXGI()) {
        if (DxgiSwapChain* swapChain = dxgi->GetSwapChain()) {
            swapChain->SetFullscreenState(false);
        }
    }
    if (IYvGameWindow* window = GetGameWindow()) {
        window->Minimize();
    }
    PushNative();
    RaiseParentWindow();
    const PictureHandle icon = LoadDialogIcon("Dialog_Exception_Icon");
    ErrorDialogProcedure procedure(*this, message, icon, m_extendedShown, m_errorWidth,
                                   m_errorCollapsedHeight, m_errorFullHeight);
    int result = os::GetDialogPresenter().RunModal(ErrorDialogTemplate, procedure);
    os::DestroyPicture(icon);
    t_lastDialogShown = result != -1;
    if (result == -1) {
        if (IYvLog* log = GetLog()) {
            log->Log("FailDialog", "Failed to create fail dialog: \"%s\" (0x%08x)",
                     GetSystemErrorText(DialogUnavailableError).c_str(), DialogUnavailableError);
        }
        result = AnswerForUnshownDialog();
    }
    PopNative();
    m_errorShowing = false;
    return result;
}

bool YvFailDialogImpl::WasLastDialogShown() const {
    return t_lastDialogShown;
}

int YvFailDialogImpl::ShowError(const char* message) {
    return ShowErrorDialog(message, nullptr, Vector<CallstackFrame>());
}

} // namespace yv
