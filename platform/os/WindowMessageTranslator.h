// SDL's window, keyboard and device events turned into Windows-style message records, so that the game
// window handles the messages it was designed around. Each SDL event gives zero or more records:
//   moved / resized       -> WM_ENTERSIZEMOVE, WM_MOVE or WM_SIZE, WM_EXITSIZEMOVE (SDL reports a move
//                            or resize once it happened, so each one is bracketed as a size/move loop)
//   focus, minimise       -> WM_ACTIVATE (low word active, high word minimised), WM_NCACTIVATE
//   close, process quit   -> WM_CLOSE
//   Alt+Return            -> WM_SYSKEYDOWN VK_RETURN with the Alt bit (29) of lparam
//   Alt+F4                -> WM_SYSKEYDOWN VK_F4 with the Alt bit, then WM_CLOSE (the default close)
//   Alt+O                 -> WM_SYSCOMMAND SysCommandOptions (SDL windows have no system menu to carry
//                            the game window's options item)
//   keys, mouse motion,   -> WM_INPUT whose lparam is a handle to a raw input record (RawInput.h), valid
//   buttons and wheel        until the next event is translated
//   text input            -> WM_CHAR per UTF-16 unit
//   keyboard layout       -> WM_INPUTLANGCHANGE; pads added or removed -> WM_DEVICECHANGE;
//   displays              -> WM_DISPLAYCHANGE
//   a posted message      -> that message (the window's private messages travel this way)
// A translator belongs to one window and is used on the thread that pumps SDL's events; it keeps the
// window's focus, minimised and maximised state as the events report it. PostWindowMessage may be called
// from any thread once the message queue runs (MessageLoop.h).
#pragma once

#include "platform/os/RawInput.h"

#include <SDL2/SDL_events.h>
#include <cstdint>
#include <vector>

namespace yv::os {

constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_CHILDACTIVATE = 0x0022;
constexpr uint32_t WM_INPUTLANGCHANGE = 0x0051;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_NCACTIVATE = 0x0086;
constexpr uint32_t WM_INPUT = 0x00FF;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_UNICHAR = 0x0109;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_SIZING = 0x0214;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;

constexpr uint64_t SIZE_RESTORED = 0;
constexpr uint64_t SIZE_MAXIMIZED = 2;
constexpr uint64_t VK_RETURN = 0x0D;
constexpr uint64_t VK_F4 = 0x73;
constexpr uint64_t DBT_DEVNODES_CHANGED = 0x0007;
// The system-menu command of the game window's options item.
constexpr uint64_t SysCommandOptions = 0xE000;
// lparam bit of a key message sent with Alt held.
constexpr int64_t KeyAltDown = int64_t{1} << 29;

struct WindowMessage {
    void* window;
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
};

// Two signed 16-bit values in one lparam, as Windows packs positions and sizes (x or width low).
constexpr int64_t PackPoint(int32_t low, int32_t high) {
    return static_cast<int64_t>((static_cast<uint32_t>(high & 0xFFFF) << 16) |
                                (static_cast<uint32_t>(low) & 0xFFFF));
}

class WindowMessageTranslator {
public:
    // window: the handle the records carry; windowId: the SDL id of its window (0 to take any).
    WindowMessageTranslator(void* window, uint32_t windowId) : m_window(window), m_windowId(windowId) {}

    // Appends the records of one event to out.
    void Translate(const SDL_Event& event, std::vector<WindowMessage>& out);

    bool IsActive() const { return m_active; }
    bool IsMinimized() const { return m_minimized; }
    bool IsMaximized() const { return m_maximized; }

private:
    void TranslateWindowEvent(const SDL_WindowEvent& event, std::vector<WindowMessage>& out);
    void Add(std::vector<WindowMessage>& out, uint32_t message, uint64_t wparam, int64_t lparam) const {
        out.push_back({m_window, message, wparam, lparam});
    }
    void AddActivation(std::vector<WindowMessage>& out) const;
    void AddRawInput(std::vector<WindowMessage>& out, const RawInput& record);

    void* m_window;
    uint32_t m_windowId;
    bool m_active = false;
    bool m_minimized = false;
    bool m_maximized = false;
    RawInput m_rawInput{}; // behind the handle of the last WM_INPUT
};

// Posts a message to the window with that SDL id through SDL's queue; false when SDL refused it.
bool PostWindowMessage(uint32_t windowId, uint32_t message, uint64_t wparam, int64_t lparam);

} // namespace yv::os
