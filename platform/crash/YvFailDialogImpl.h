// The one implementation of yv::IYvFailDialog.
//
// Each dialog is a control table run by the installed dialog presenter (platform/os/Dialogs.h: its own
// SDL window drawn with Dear ImGui in the game, a scripted responder in tests). A 100 ms timer polls five
// dialog buttons, each a key and a button of pad 0, through the installed dialog input; a key or button
// held while a dialog opens does not count as pressed. On each tick the assert dialog also updates the
// platform input service and asks it for its pad buttons, through FailDialogPlatformInput: by default the
// service behind yv::GetInput (skipped when there is none), replaceable in tests.
// While a dialog is showing, the platform state "Native" is pushed (when it exists). The error dialog
// first takes the current swap chain (yv::GetDXGI) out of exclusive fullscreen, when there is one.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/crash/IYvFailDialog.h"
#include "platform/os/Dialogs.h"

#include <atomic>
#include <cstdint>

namespace yv {

// The platform input service's part in the assert dialog's polling.
class FailDialogPlatformInput {
public:
    virtual ~FailDialogPlatformInput() = default;
    virtual void Update() = 0;
    // Pressed since the previous update; button is one of os::PadButtonA/B/X/Y.
    virtual bool WasPadButtonPressed(uint16_t button) = 0;
};

class YvFailDialogImpl : public IYvFailDialog {
public:
    static constexpr int AssertDialogId = 110;
    static constexpr int ErrorDialogId = 225;
    static constexpr int TimerId = 1;
    static constexpr int TimerMilliseconds = 100;
    static constexpr int ButtonCount = 5;

    // Button state bits.
    static constexpr uint8_t StateUp = 1;
    static constexpr uint8_t StatePressed = 2;
    static constexpr uint8_t StateDown = 4;
    static constexpr uint8_t StateReleased = 8;

    explicit YvFailDialogImpl(IYvResourceLoader* resourceLoader) : m_resourceLoader(resourceLoader) {}

    int ShowErrorDialog(const char* message, void* context, const Vector<CallstackFrame>& frames) override;
    int ShowError(const char* message) override;
    int ShowAssert(const char* text) override;
    bool WasLastDialogShown() const override;

    // Not owned; null restores the input service.
    void SetPlatformInput(FailDialogPlatformInput* input) { m_platformInput = input; }

    // The new state of a dialog button from whether it is down now and its previous state.
    static uint8_t NextButtonState(bool down, uint8_t previous);
    static const os::DialogTemplate& AssertTemplate();
    static const os::DialogTemplate& ErrorTemplate();

private:
    friend class FailDialogProcedureBase;

    // Polls once, then forgets presses and releases, so held keys do not count.
    void PrepareButtons();
    void PollButtons();
    bool WasPressed(int entry) const;
    FailDialogPlatformInput& PlatformInput();
    void UpdatePlatformInput();
    bool PlatformPadPressed(uint16_t button);
    PictureHandle LoadDialogIcon(const char* name);
    void PushNative();
    void PopNative();
    void RaiseParentWindow();

    IYvResourceLoader* m_resourceLoader;
    FailDialogPlatformInput* m_platformInput = nullptr;
    std::atomic<bool> m_assertShowing{false};
    std::atomic<bool> m_errorShowing{false};
    bool m_extendedShown = false;
    int m_errorWidth = 0;
    int m_errorCollapsedHeight = 0;
    int m_errorFullHeight = 0;
    uint8_t m_keyStates[ButtonCount] = {};
    uint8_t m_padStates[ButtonCount] = {};
};

} // namespace yv
