#include "platform/os/WindowMessageTranslator.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <mutex>

namespace yv::os {

namespace {

std::atomic<uint32_t> g_windowMessageType{0};

uint32_t WindowMessageEventType() {
    static std::once_flag once;
    std::call_once(once, [] {
        const uint32_t type = SDL_RegisterEvents(1);
        if (type != static_cast<uint32_t>(-1)) {
            g_windowMessageType = type;
        }
    });
    return g_windowMessageType.load();
}

// Reads one code point of UTF-8 text; malformed bytes give U+FFFD and are skipped one at a time.
uint32_t WindowMessagesNextCodePoint(const unsigned char*& text) {
    const unsigned char lead = *text++;
    if (lead < 0x80) {
        return lead;
    }
    int more = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (more < 0) {
        return 0xFFFD;
    }
    uint32_t code = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        code = (code << 6) | (text[i] & 0x3F);
    }
    text += more;
    const uint32_t minimum = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
        return 0xFFFD;
    }
    return code;
}

} // namespace

void WindowMessageTranslator::AddActivation(std::vector<WindowMessage>& out) const {
    const uint64_t active = m_active ? 1 : 0;
    Add(out, WM_ACTIVATE, active | (m_minimized ? uint64_t{1} << 16 : 0), 0);
    Add(out, WM_NCACTIVATE, active, 0);
}

void WindowMessageTranslator::TranslateWindowEvent(const SDL_WindowEvent& event,
                                                   std::vector<WindowMessage>& out) {
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
        Add(out, WM_ENTERSIZEMOVE, 0, 0);
        Add(out, WM_MOVE, 0, PackPoint(event.data1, event.data2));
        Add(out, WM_EXITSIZEMOVE, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Add(out, WM_ENTERSIZEMOVE, 0, 0);
        Add(out, WM_SIZE, m_maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, PackPoint(event.data1, event.data2));
        Add(out, WM_EXITSIZEMOVE, 0, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        m_maximized = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        m_active = true;
        AddActivation(out);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        m_active = false;
        AddActivation(out);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // Minimising also deactivates the window.
        m_minimized = true;
        m_active = false;
        AddActivation(out);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        m_maximized = false;
        if (m_minimized) {
            m_minimized = false;
            AddActivation(out);
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Add(out, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void WindowMessageTranslator::Translate(const SDL_Event& event, std::vector<WindowMessage>& out) {
    const uint32_t posted = g_windowMessageType.load();
    if (posted != 0 && event.type == posted) {
        if (m_windowId == 0 || event.user.windowID == m_windowId) {
            Add(out, static_cast<uint32_t>(event.user.code),
                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(event.user.data1)),
                static_cast<int64_t>(reinterpret_cast<intptr_t>(event.user.data2)));
        }
        return;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (m_windowId == 0 || event.window.windowID == m_windowId) {
            TranslateWindowEvent(event.window, out);
        }
        break;
    case SDL_KEYUP:
    case SDL_KEYDOWN:
        if (m_windowId == 0 || event.key.windowID == m_windowId) {
            RawInput record{};
            record.header.type = RawInputTypeKeyboard;
            record.data.keyboard.makeCode = static_cast<uint16_t>(event.key.keysym.scancode);
            record.data.keyboard.flags = event.type == SDL_KEYUP ? RawKeyBreak : 0;
            record.data.keyboard.virtualKey = VirtualKeyFromScancode(event.key.keysym.scancode);
            record.data.keyboard.message = event.type == SDL_KEYUP ? WM_KEYUP : WM_KEYDOWN;
            AddRawInput(out, record);
        }
        if (event.type == SDL_KEYDOWN && (m_windowId == 0 || event.key.windowID == m_windowId) &&
            (event.key.keysym.mod & KMOD_ALT) != 0) {
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
                Add(out, WM_SYSKEYDOWN, VK_RETURN, KeyAltDown | 1);
            } else if (event.key.keysym.sym == SDLK_o && event.key.repeat == 0) {
                Add(out, WM_SYSCOMMAND, SysCommandOptions, 0);
            } else if (event.key.keysym.sym == SDLK_F4) {
                Add(out, WM_SYSKEYDOWN, VK_F4, KeyAltDown | 1);
                if (event.key.repeat == 0) {
                    Add(out, WM_CLOSE, 0, 0);
                }
            }
        }
        break;
    case SDL_MOUSEMOTION:
        if (m_windowId == 0 || event.motion.windowID == m_windowId) {
            RawInput record{};
            record.header.type = RawInputTypeMouse;
            record.data.mouse.lastX = event.motion.xrel;
            record.data.mouse.lastY = event.motion.yrel;
            AddRawInput(out, record);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (m_windowId == 0 || event.button.windowID == m_windowId) {
            // Down and up flags of one button sit side by side, down first.
            static constexpr uint16_t DownFlags[] = {RawMouseLeftDown, RawMouseMiddleDown, RawMouseRightDown,
                                                     RawMouseButton4Down, RawMouseButton5Down};
            if (event.button.button >= 1 && event.button.button <= 5) {
                const uint16_t down = DownFlags[event.button.button - 1];
                RawInput record{};
                record.header.type = RawInputTypeMouse;
                record.data.mouse.buttonFlags =
                    event.type == SDL_MOUSEBUTTONDOWN ? down : static_cast<uint16_t>(down << 1);
                AddRawInput(out, record);
            }
        }
        break;
    case SDL_MOUSEWHEEL:
        if (m_windowId == 0 || event.wheel.windowID == m_windowId) {
            RawInput record{};
            record.header.type = RawInputTypeMouse;
            record.data.mouse.buttonFlags = RawMouseWheel;
            const int notches =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            record.data.mouse.buttonData = static_cast<int16_t>(notches * RawMouseWheelDelta);
            AddRawInput(out, record);
        }
        break;
    case SDL_TEXTINPUT: {
        if (m_windowId != 0 && event.text.windowID != m_windowId) {
            break;
        }
        const unsigned char* text = reinterpret_cast<const unsigned char*>(event.text.text);
        while (*text != 0) {
            const uint32_t code = WindowMessagesNextCodePoint(text);
            if (code >= 0x10000) {
                Add(out, WM_CHAR, 0xD800 + ((code - 0x10000) >> 10), 1);
                Add(out, WM_CHAR, 0xDC00 + ((code - 0x10000) & 0x3FF), 1);
            } else {
                Add(out, WM_CHAR, code, 1);
            }
        }
        break;
    }
    case SDL_KEYMAPCHANGED:
        Add(out, WM_INPUTLANGCHANGE, 0, 0);
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        Add(out, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        break;
    case SDL_DISPLAYEVENT:
        Add(out, WM_DISPLAYCHANGE, 0, 0);
        break;
    case SDL_QUIT:
        Add(out, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void WindowMessageTranslator::AddRawInput(std::vector<WindowMessage>& out, const RawInput& record) {
    m_rawInput = record;
    m_rawInput.header.size = sizeof(RawInput);
    Add(out, WM_INPUT, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(&m_rawInput)));
}

bool PostWindowMessage(uint32_t windowId, uint32_t message, uint64_t wparam, int64_t lparam) {
    const uint32_t type = WindowMessageEventType();
    if (type == 0 || SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return false;
    }
    SDL_Event event = {};
    event.user.type = type;
    event.user.windowID = windowId;
    event.user.code = static_cast<int32_t>(message);
    event.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(wparam));
    event.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(lparam));
    return SDL_PushEvent(&event) == 1;
}

} // namespace yv::os
