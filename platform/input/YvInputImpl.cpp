#include "platform/input/YvInputImpl.h"

#include "platform/app/YvComponents.h"
#include "platform/log/IYvLog.h"
#include "platform/os/RawInput.h"
#include "platform/os/WindowMessageTranslator.h"
#include "platform/settings/IYvSettings.h"

namespace yv {

void YvInputImpl::Update(float, bool) {
    // The reset flags' selection of states comes with the devices that keep them; the requested resets are
    // consumed all the same, so a request never outlives the update that follows it.
    m_pendingReset.exchange(0);
    m_mouseX = 0;
    m_mouseY = 0;
    m_wheel = 0;
    m_typed.clear();
}

uint32_t YvInputImpl::GetButtonState(uint32_t, uint32_t) const {
    return 0;
}

void YvInputImpl::ActivateActionSet(const char* name) {
    m_activeActionSet = name != nullptr ? name : "";
}

bool YvInputImpl::Init(void* window) {
    m_window = window;
    m_mouseSmoothing = false;
    if (IYvSettings* settings = GetSettings()) {
        const bool defaultSmoothing = false;
        settings->GetBoolOrDefault("EnableMouseSmoothing", SettingsGroupInput, m_mouseSmoothing,
                                   &defaultSmoothing);
    }
    // Raw keyboard and mouse input needs no registration: the window's message translator delivers it.
    return true;
}

bool YvInputImpl::HandleMessage(uint32_t message, uint64_t wparam, int64_t, const void* payload) {
    switch (message) {
    case os::WM_INPUTLANGCHANGE:
        if (IYvLog* log = GetLog()) {
            log->Log("Input", "Input language was changed.");
        }
        return true;
    case os::WM_CHAR:
    case os::WM_UNICHAR:
        m_typed.push_back(static_cast<wchar_t>(wparam));
        return true;
    case os::WM_DEVICECHANGE:
        ++m_deviceChanges;
        return true;
    case os::WM_INPUT: {
        const auto* record = static_cast<const os::RawInput*>(payload);
        if (record == nullptr) {
            return false;
        }
        if (record->header.type == os::RawInputTypeKeyboard) {
            const os::RawKeyboard& key = record->data.keyboard;
            if (key.virtualKey != 0 && key.virtualKey < m_keys.size()) {
                m_keys[key.virtualKey] = (key.flags & os::RawKeyBreak) == 0;
            }
        } else if (record->header.type == os::RawInputTypeMouse) {
            const os::RawMouse& mouse = record->data.mouse;
            m_mouseX += mouse.lastX;
            m_mouseY += mouse.lastY;
            // Button i's down flag is bit 2i, its up flag bit 2i + 1 (left, right, middle, 4, 5).
            for (uint32_t button = 0; button < m_mouseButtons.size(); ++button) {
                if ((mouse.buttonFlags & (1u << (2 * button))) != 0) {
                    m_mouseButtons[button] = true;
                }
                if ((mouse.buttonFlags & (1u << (2 * button + 1))) != 0) {
                    m_mouseButtons[button] = false;
                }
            }
            if ((mouse.buttonFlags & os::RawMouseWheel) != 0) {
                m_wheel += mouse.buttonData;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

void YvInputImpl::SetActive(bool active) {
    if (!active) {
        m_keys.fill(false);
        m_mouseButtons.fill(false);
    }
}

} // namespace yv
