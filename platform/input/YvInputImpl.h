// The one implementation of yv::IYvInput: the game window's keyboard and mouse through raw input
// (WM_INPUT records from the message translator), characters, keyboard-layout and device changes.
//
// Keys are held by virtual-key code; mouse motion and wheel add up until the next update, which starts a
// new frame's totals. No pad is read yet, so pad button states are 0. No controller of the store's
// controller support connects on this platform: activating an action set only records it as the active
// one. Main thread (RequestStateReset from any thread).
#pragma once

#include "platform/app/YvAllocator.h"
#include "platform/input/IYvInput.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace yv {

class YvInputImpl : public IYvInput {
public:
    void RequestStateReset(uint64_t mask) override { m_pendingReset.fetch_or(mask); }
    void Update(float seconds, bool active) override;
    uint32_t GetButtonState(uint32_t button, uint32_t device) const override;
    void ActivateActionSet(const char* name) override;
    bool Init(void* window) override;
    bool HandleMessage(uint32_t message, uint64_t wparam, int64_t lparam, const void* payload) override;
    void SetActive(bool active) override;

    uint64_t GetPendingReset() const { return m_pendingReset.load(); }
    // Empty until a set is activated.
    const String& GetActiveActionSet() const { return m_activeActionSet; }
    void* GetWindow() const { return m_window; }
    bool IsMouseSmoothingEnabled() const { return m_mouseSmoothing; }
    // Held keys (virtual-key codes) and mouse buttons (0 left, 1 right, 2 middle, 3 and 4 the side ones).
    bool IsKeyDown(uint16_t virtualKey) const { return virtualKey < m_keys.size() && m_keys[virtualKey]; }
    bool IsMouseButtonDown(uint32_t button) const {
        return button < m_mouseButtons.size() && m_mouseButtons[button];
    }
    // Mouse motion and wheel (in notches of 120) since the last update.
    int32_t GetMouseDeltaX() const { return m_mouseX; }
    int32_t GetMouseDeltaY() const { return m_mouseY; }
    int32_t GetWheelDelta() const { return m_wheel; }
    // Characters (UTF-16 units) typed since the last update.
    const WString& GetTypedText() const { return m_typed; }
    uint32_t GetDeviceChangeCount() const { return m_deviceChanges; }

private:
    std::atomic<uint64_t> m_pendingReset{0};
    String m_activeActionSet;
    void* m_window = nullptr;
    bool m_mouseSmoothing = false;
    std::array<bool, 256> m_keys{};
    std::array<bool, 5> m_mouseButtons{};
    int32_t m_mouseX = 0;
    int32_t m_mouseY = 0;
    int32_t m_wheel = 0;
    WString m_typed;
    uint32_t m_deviceChanges = 0;
};

} // namespace yv
