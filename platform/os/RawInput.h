// Raw keyboard and mouse input as the original platform delivers it with WM_INPUT: a 24-byte header and a
// mouse or keyboard record. The message translator (WindowMessageTranslator.h) builds one record per SDL
// key, mouse motion, button and wheel event; WM_INPUT's lparam is a handle to it that stays valid while the
// records of that event are handled (the window procedure copies it with GetRawInputData). Keys carry
// virtual-key codes (VirtualKeyFromScancode).
#pragma once

#include <SDL2/SDL_scancode.h>
#include <cstdint>

namespace yv::os {

constexpr uint32_t RawInputTypeMouse = 0;
constexpr uint32_t RawInputTypeKeyboard = 1;

// Mouse button flags.
constexpr uint16_t RawMouseLeftDown = 0x0001;
constexpr uint16_t RawMouseLeftUp = 0x0002;
constexpr uint16_t RawMouseRightDown = 0x0004;
constexpr uint16_t RawMouseRightUp = 0x0008;
constexpr uint16_t RawMouseMiddleDown = 0x0010;
constexpr uint16_t RawMouseMiddleUp = 0x0020;
constexpr uint16_t RawMouseButton4Down = 0x0040;
constexpr uint16_t RawMouseButton4Up = 0x0080;
constexpr uint16_t RawMouseButton5Down = 0x0100;
constexpr uint16_t RawMouseButton5Up = 0x0200;
constexpr uint16_t RawMouseWheel = 0x0400;
// One notch of the wheel.
constexpr int16_t RawMouseWheelDelta = 120;

// Keyboard flags: the key went up.
constexpr uint16_t RawKeyBreak = 0x0001;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;

struct RawInputHeader {
    uint32_t type;
    uint32_t size; // of the whole record
    uint64_t device;
    uint64_t wparam;
};
static_assert(sizeof(RawInputHeader) == 24);

struct RawMouse {
    uint16_t flags; // 0: relative motion
    uint16_t buttonFlags;
    int16_t buttonData; // wheel distance with RawMouseWheel
    uint16_t reserved;
    uint32_t rawButtons;
    int32_t lastX; // relative motion
    int32_t lastY;
    uint32_t extraInformation;
};

struct RawKeyboard {
    uint16_t makeCode; // SDL's scancode
    uint16_t flags;
    uint16_t reserved;
    uint16_t virtualKey; // 0 for keys without a virtual-key code here
    uint32_t message;    // WM_KEYDOWN or WM_KEYUP
    uint32_t extraInformation;
};

struct RawInput {
    RawInputHeader header;
    union {
        RawMouse mouse;
        RawKeyboard keyboard;
    } data;
};

// The virtual-key code of a scancode; 0 when it has none here.
uint16_t VirtualKeyFromScancode(SDL_Scancode scancode);

// Copies the record behind a WM_INPUT handle; the record's size, or 0 for a null handle.
uint32_t GetRawInputData(int64_t handle, RawInput* out);

} // namespace yv::os
